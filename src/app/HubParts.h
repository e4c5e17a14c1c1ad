#pragma once
// The hub's parts from the rooms below the application, made once and owned here: the pin registry with
// the application's pin host. Each part is constructed with what it uses and reached through this owner.
#include <memory>

class AppPinHost;
class PinCommands;

class HubParts {
public:
    HubParts();
    ~HubParts();
    HubParts(const HubParts&) = delete;
    HubParts& operator=(const HubParts&) = delete;

    PinCommands& pins() { return *pins_; }

private:
    std::unique_ptr<AppPinHost> pinHost_;
    std::unique_ptr<PinCommands> pins_;
};

// The one set of parts of the running program, made on first use; kept until the process ends, as the
// windows of its pins must not outlive the application object.
HubParts& hubParts();
