#include "app/App.h"

#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/AppPinHost.h"
#include "app/CaptureCommands.h"
#include "app/DeepLinkHandler.h"
#include "app/HotkeyManager.h"
#include "app/ImageCommands.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "app/ToolIcons.h"
#include "editor/MainWindowController.h"
#include "app/HubParts.h"
#include "export/PinCommands.h"

App::App(Services services)
    : services_(std::move(services)), pinHost_(std::make_unique<AppPinHost>(*this)),
      parts_(std::make_unique<HubParts>(*pinHost_)), logic_(std::make_unique<AppLogic>(*this)),
      capture_(std::make_unique<CaptureCommands>(*this)), ocr_(std::make_unique<OcrCommands>(*this)),
      deepLinks_(std::make_unique<DeepLinkHandler>(*this)), statusMenu_(std::make_unique<StatusMenu>(*this)),
      delegate_(std::make_unique<AppDelegate>(*this)), hotkeys_(std::make_unique<HotkeyManager>(*this)),
      menu_(std::make_unique<AppMenu>(*this)), images_(std::make_unique<ImageCommands>(*this)) {
    // What the tray's icon shows: a capture done without a window, recognition at work and its end.
    StatusMenu* tray = statusMenu_.get();
    connect(capture_.get(), &CaptureCommands::handedOverQuietly, tray, &StatusMenu::flashSuccess);
    connect(ocr_.get(), &OcrCommands::started, tray, &StatusMenu::animateProgress);
    connect(ocr_.get(), &OcrCommands::recognized, tray, [tray] { tray->flashSuccess(); });
    connect(ocr_.get(), &OcrCommands::nothingRecognized, tray, &StatusMenu::stopProgress);
}

App::~App() {
    // The windows first: closing them may still ask the parts (a hide, a last drag).
    logic_->closeWindows();
    // Open pins end with the program, at once: none may outlive the document its host hands it.
    parts_->pins().closeAll();
    images_.reset();
    menu_.reset();
    hotkeys_.reset();
    delegate_.reset();
    statusMenu_.reset();
    deepLinks_.reset();
    ocr_.reset();
    capture_.reset();
    logic_.reset();
    parts_.reset();
    pinHost_.reset();
}

MainWindowController* App::launch() {
    delegate_->applicationWillFinishLaunching();
    ToolIcons::registerAll();
    // The editor window of the hub's document; the hub connects its requests to its commands.
    MainWindowController* editor = logic_->createMainWindow();
    // The application menu lives in the editor window's menu bar.
    menu_->attach(editor);
    delegate_->applicationDidFinishLaunching();
    return editor;
}
