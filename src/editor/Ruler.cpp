#include "editor/Ruler.h"

Ruler::Ruler() : layer(Layer::create()) {}
