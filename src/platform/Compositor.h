#pragma once
// Whether a compositing manager runs on the X screen: without one, transparent pixels of a window show
// as black, so rounded and irregular windows must cut their shape instead.
#include <optional>

namespace Compositor {

// True while some client owns the _NET_WM_CM_S<screen> selection; none off X11.
std::optional<bool> running();

} // namespace Compositor
