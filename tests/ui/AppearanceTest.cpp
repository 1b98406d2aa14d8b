// The look every window shares: the program's icon.
#include "platform/Appearance.h"

#include "../core/ProcessTools.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace pellavo::testing {
namespace {

// Each picture as its file holds it, read without Qt's image format plugins, which a bare
// window never loads.
TEST(ProgramIconTest, HoldsEachPictureOfTheProgramAndLoadsNoImageFormatPlugin) {
    ASSERT_FALSE(Mapped("/imageformats/")) << "run this test alone";
    const QIcon icon = ProgramIcon();
    EXPECT_FALSE(Mapped("/imageformats/"));
    ASSERT_EQ(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}}));
    for (const int size : {16, 32, 48}) {
        const QImage expected(QStringLiteral(PELLAVO_RESOURCES "/icons/pellavo-%1.png").arg(size));
        ASSERT_FALSE(expected.isNull()) << size;
        EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

} // namespace
} // namespace pellavo::testing
