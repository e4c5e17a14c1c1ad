#pragma once
// The recognition module, glimra-vision.so: Tesseract, Leptonica, OpenCV and zxing-cpp with everything they
// pull in, loaded the first time TextRecognizer, QrDetector, ImageRegistration or ForegroundMask needs
// them. Linked into the program they cost the idle tray some 10 MiB resident: their pages, relocations and
// static initialisers, and those of the libraries they pull in.
//
// Looked for next to the executable, then in its parent folder (tests run from build/tests), then at the
// path GLIMRA_VISION_MODULE names, then in the build folder. GLIMRA_VISION_MODULE_ONLY=1 tries the named
// path alone, for tests that need the module missing.
//
// Loaded once, from whichever thread asks first (the others wait for it); never unloaded.
namespace vision {
struct Api;
}

class VisionModule {
public:
    // The module's functions; null when no candidate loads, which is logged once.
    static const vision::Api* api();
    // Starts loading it on a worker, for a caller that will need it on a thread that must not wait: the
    // scrolling capture aligns its frames on the GUI thread.
    static void preload();

    static constexpr const char* fileName = "glimra-vision.so";
};
