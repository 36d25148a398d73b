// The logo read from its portable pixmap without the image plugins, the window icon whose
// pictures are read only when a size of it is asked for, and the menu bar's extension button
// whose icon is read only when it is drawn.

#include "apptest.h"

#include "ui/pictures.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    // First: no picture has been read in this process before it.
    void aMenuBarReadsNoPictures();
    void lazyIconsAsTheStyleDrawsThem_data();
    void lazyIconsAsTheStyleDrawsThem();
    void portablePixmap_data();
    void portablePixmap();
    void theLogo();
    void iconOfSizes();

private:
    QTemporaryDir m_dir;
};

namespace {

// Whether an image format plugin has been loaded into this process.
bool imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage drawn(const QIcon& icon)
{
    return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestPictures::aMenuBarReadsNoPictures()
{
    QVERIFY(!imagePluginsLoaded());
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    bar.resize(400, 20);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(!imagePluginsLoaded());
    // The button that shows when the menus do not fit still has its icon when it is drawn.
    auto* extension = bar.findChild<QToolButton*>();
    QVERIFY(extension);
    QVERIFY(!extension->icon().isNull());
    QVERIFY(!drawn(extension->icon()).isNull());
}

void TestPictures::lazyIconsAsTheStyleDrawsThem_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("horizontal extension") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    QTest::newRow("vertical extension") << int(QStyle::SP_ToolBarVerticalExtensionButton);
    QTest::newRow("another icon, passed on") << int(QStyle::SP_ArrowUp);
}

void TestPictures::lazyIconsAsTheStyleDrawsThem()
{
    QFETCH(int, which);
    const auto icon = QStyle::StandardPixmap(which);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> lazy(
        ui::styleWithLazyExtensionIcons(QStyleFactory::create(QStringLiteral("Fusion"))));
    const QImage expected = drawn(plain->standardIcon(icon));
    QVERIFY(!expected.isNull());
    QCOMPARE(drawn(lazy->standardIcon(icon)), expected);
}

void TestPictures::portablePixmap_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // an invalid size: a null image
    const QByteArray twoPixels = QByteArray("\xff\x00\x00\x00\x80\xff", 6);
    QTest::newRow("two by one, a comment in the header")
        << "P6\n# drawn by hand\n2 1\n255\n" + twoPixels << QSize(2, 1);
    QTest::newRow("more bytes than the pixels take")
        << "P6 2 1 255\n" + twoPixels + "rest" << QSize(2, 1);
    QTest::newRow("the pixels as text")
        << QByteArray("P3\n2 1\n255\n255 0 0 0 128 255\n") << QSize();
    QTest::newRow("16 bits a channel") << "P6\n1 1\n65535\n" + twoPixels << QSize();
    QTest::newRow("fewer bytes than the header says") << "P6\n2 2\n255\n" + twoPixels << QSize();
    QTest::newRow("no size") << QByteArray("P6\n\n") << QSize();
    QTest::newRow("a size past any picture") << "P6\n99999999999 1\n255\n" + twoPixels << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
}

void TestPictures::portablePixmap()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QString file = m_dir.filePath(QStringLiteral("picture.ppm"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();
    const QImage image = ui::portablePixmap(file);
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid()) {
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 128, 255));
    }
}

// The logo on the first page, read in place from the program's resources.
void TestPictures::theLogo()
{
    const QImage logo = ui::portablePixmap(QStringLiteral(":/logosm.ppm"));
    QCOMPARE(logo.size(), QSize(353, 265));
    QCOMPARE(logo.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(logo.pixel(100, 60), qRgb(29, 15, 122));
    QVERIFY(ui::portablePixmap(m_dir.filePath(QStringLiteral("missing.ppm"))).isNull());
}

void TestPictures::iconOfSizes()
{
    QList<std::pair<int, QString>> files;
    for (const auto& [side, colour] : {std::pair{16, Qt::red}, std::pair{32, Qt::blue}}) {
        QImage picture(side, side, QImage::Format_RGB32);
        picture.fill(colour);
        const QString file = m_dir.filePath(QStringLiteral("icon-%1.png").arg(side));
        QVERIFY(picture.save(file));
        files.append({side, file});
    }
    files.append({64, m_dir.filePath(QStringLiteral("missing-64.png"))});
    const QIcon icon = ui::iconOfSizes(files);
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    const auto colourAt = [&](int side) {
        const QImage image = icon.pixmap(side, side).toImage();
        return std::pair{image.size(), image.isNull() ? QColor() : image.pixelColor(0, 0)};
    };
    QCOMPARE(colourAt(16), (std::pair{QSize(16, 16), QColor(Qt::red)}));
    QCOMPARE(colourAt(32), (std::pair{QSize(32, 32), QColor(Qt::blue)}));
    // Between two sizes, the larger picture made smaller.
    QCOMPARE(colourAt(24), (std::pair{QSize(24, 24), QColor(Qt::blue)}));
    // A picture that cannot be read gives no pixmap, and nothing else breaks.
    QVERIFY(icon.pixmap(64, 64).isNull());
}

TANDEO_TEST_MAIN(TestPictures)
#include "tst_pictures.moc"
