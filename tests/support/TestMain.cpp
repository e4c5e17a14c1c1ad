// Test entry: every test process gets its own settings, cache and data folders, and a QApplication
// on the platform that ctest chose for it (offscreen or xcb).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();

    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("GLIMRA_KEEP_XDG")) {
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The suite reads the program's trace lines (its own and those of the copies it starts); a user's
    // terminal does not show them.
    QByteArray rules = qgetenv("QT_LOGGING_RULES");
    qputenv("QT_LOGGING_RULES", rules + (rules.isEmpty() ? "" : ";") + "glimra.trace.debug=true");
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Glimra");
    QApplication::setApplicationName("Glimra");
    return RUN_ALL_TESTS();
}
