#pragma once
// Registers every annotation kind the program ships with the object factory. Called once at start-up by
// the hub; a new kind adds one line to registerBuiltKinds().
void registerBuiltKinds();
