#pragma once
// Activation policy and Dock icon: Linux desktops have neither. This no-op stand-in keeps the last policy
// set, so code that asks "is the application prohibited?" gets a consistent answer, and does nothing else.
class ActivationPolicy {
public:
    enum class Policy { Regular, Accessory, Prohibited };

    static Policy current();
    // No-op on Linux beyond remembering the value.
    static void set(Policy policy);
};
