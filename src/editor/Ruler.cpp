#include "editor/Ruler.h"

Ruler& Ruler::shared() {
    static Ruler* instance = new Ruler();
    return *instance;
}

Ruler::Ruler() : layer(Layer::create()) {}
