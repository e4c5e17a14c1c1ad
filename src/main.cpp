#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Glimra");
    QApplication::setApplicationName("Glimra");
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
