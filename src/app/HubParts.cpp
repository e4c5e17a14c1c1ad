#include "app/HubParts.h"

#include "app/AppPinHost.h"
#include "export/PinCommands.h"

HubParts::HubParts()
    : pinHost_(std::make_unique<AppPinHost>()), pins_(std::make_unique<PinCommands>(pinHost_.get())) {}

HubParts::~HubParts() = default;

HubParts& hubParts() {
    static HubParts* parts = new HubParts;
    return *parts;
}
