// Redactions through the export compile: the saved pixels are the canvas pixels, and a text-only
// redaction leaves no pixel of the original text in the exported image.
#include "ExportFixture.h"

#include "document/ObjConceal.h"
#include "export/Exporter.h"
#include "support/DrawnImages.h"
#include "support/SpinUntil.h"

#include <QFont>

using namespace exportfixture;

namespace {

// Dark text on a light panel, with a coloured button beside it.
QImage page() {
    QImage img = textPanel({300, 200}, QColor(244, 245, 247), QColor(25, 25, 30), 15,
                           {{{12, 40}, "Card 4417 1234 5678 9113"},
                            {{12, 80}, "Holder: Anna Lindqvist"},
                            {{12, 120}, "PIN 0042"}});
    QPainter(&img).fillRect(200, 150, 80, 30, QColor(40, 110, 220));
    return img;
}

bool isInk(QColor c) {
    return c.red() < 120 && c.green() < 120 && c.blue() < 120;
}

using ConcealExport = Canvas;

} // namespace

TEST_F(ConcealExport, TextOnlyRedactionExportsWithoutAPixelOfTheText) {
    const QImage img = page();
    for (const char* mode : {"erase-text", "pixelate-text"}) {
        SCOPED_TRACE(mode);
        load(img, 0, 0); // the page fills the canvas
        // The three lines and the button, in image pixels (y up).
        auto* o = dynamic_cast<ObjConceal*>(doc.objects.addObject("ObjConceal", Rect(4, 10, 290, 180)));
        ASSERT_NE(o, nullptr);
        o->setProperty("concealType", mode);
        ASSERT_TRUE(spinUntil([&] { return !o->recognitionPending(); }, 60000));
        doc.objects.deselectAll();
        session.painter.repaint(false);

        const auto compiled = Exporter::compileImage(doc, false);
        ASSERT_TRUE(compiled);
        const QImage out = compiled->convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(samePixels(*compiled, canvasUnderScreenshot(img.size(), 0, 0)));
        int inkBefore = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 300; ++x) {
                if (!isInk(img.pixelColor(x, y))) continue;
                ++inkBefore;
                ASSERT_FALSE(isInk(out.pixelColor(x, y))) << x << "," << y;
            }
        EXPECT_GT(inkBefore, 300);
        // Away from the text the screenshot shows as it was: the button and the panel's margin.
        EXPECT_EQ(out.pixelColor(240, 165), img.pixelColor(240, 165));
        EXPECT_EQ(out.pixelColor(280, 60), img.pixelColor(280, 60));
        doc.objects.removeAllObjects();
    }
}

TEST_F(ConcealExport, AWholeAreaRedactionIsInTheExportAsOnTheCanvas) {
    const QImage img = page();
    load(img, 0, 0); // the page fills the canvas
    auto* o = dynamic_cast<ObjConceal*>(doc.objects.addObject("ObjConceal", Rect(4, 60, 200, 140)));
    ASSERT_NE(o, nullptr);
    o->reconceal();
    doc.objects.deselectAll();
    session.painter.repaint(false);
    const auto compiled = Exporter::compileImage(doc, false);
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(samePixels(*compiled, canvasUnderScreenshot(img.size(), 0, 0)));
    const QImage out = compiled->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 140; ++y)
        for (int x = 4; x < 204; ++x)
            ASSERT_FALSE(isInk(out.pixelColor(x, y))) << x << "," << y;
}
