/*
 * Reads binary portable pixmaps straight from their bytes, and builds icons that put off reading
 * any picture until it is drawn or measured. portablePixmap parses the header with headerNumber,
 * checks the sizes against the bytes that follow, and wraps the pixel bytes in a QImage before
 * converting it. iconOfSizes hands a side-to-file map to SizesIconEngine, which loads a file when
 * a pixmap is first asked of it and keeps it. styleWithLazyExtensionIcons wraps a style so that
 * its two extension-button icons are LazyStandardIconEngine objects, which ask the wrapped style
 * only on first use.
 */
#include "ui/pictures.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QResource>

#include <map>
#include <optional>

namespace ui {

namespace {

// The next number of a netpbm header at pos, after white space and comments; -1 if none.
long long headerNumber(QByteArrayView bytes, qsizetype& pos)
{
    // Skips spaces, tabs and line ends, and skips a '#' comment up to its line end; the newline
    // itself is then skipped as white space on the next pass.
    while (pos < bytes.size()) {
        const char c = bytes.at(pos);
        if (c == '#') {
            while (pos < bytes.size() && bytes.at(pos) != '\n')
                ++pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos;
        } else {
            break;
        }
    }
    long long value = -1;
    // Digits stop being added once the value reaches 1 << 20 (1048576), so a long run of digits
    // cannot overflow, and the digits left over stay unread. For example, "640 " gives 6, then 64,
    // then 640. Where there is no digit, -1 is returned and the caller refuses it.
    while (pos < bytes.size() && bytes.at(pos) >= '0' && bytes.at(pos) <= '9' && value < 1 << 20)
        value = (value < 0 ? 0 : value * 10) + (bytes.at(pos++) - '0');
    return value;
}

// An icon engine over one file for each square side, with m_files ordered by side. A picture is
// read into m_read the first time it is needed, and a file that has loaded is not read again.
class SizesIconEngine : public QIconEngine {
public:
    explicit SizesIconEngine(std::map<int, QString> files) : m_files(std::move(files)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (m_files.empty())
            return {};
        // The smallest picture at least as large as asked for, else the largest.
        const int wanted = std::max(size.width(), size.height());
        // lower_bound finds the smallest side not below the wanted one. With sides 16, 32 and 64,
        // a 40x24 request (wanted 40) picks 64, while a request for 100 falls past the end and
        // takes 64.
        auto file = m_files.lower_bound(wanted);
        if (file == m_files.end())
            file = std::prev(m_files.end());
        // operator[] adds an empty pixmap the first time a side is used, and the null check then
        // loads it; a file that fails to load stays null and is tried again on the next request.
        QPixmap& picture = m_read[file->first];
        if (picture.isNull())
            picture.load(file->second);
        // Never enlarged: a pixmap larger than the largest picture is that picture.
        if (picture.isNull() ||
            (picture.width() <= size.width() && picture.height() <= size.height()))
            return picture;
        // Scales down into the asked size, keeping the aspect ratio. For example, the 64x64
        // picture for a 40x24 request becomes 24x24.
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Returns the largest side that is not above the smaller of the asked width and height.
        // With sides 16, 32 and 64, a 40x48 request gives 32x32. When every side is larger than
        // asked, the asked size comes back unchanged.
        const int side = std::min(size.width(), size.height());
        auto file = m_files.upper_bound(side);
        if (file != m_files.begin())
            return {std::prev(file)->first, std::prev(file)->first};
        return size;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto& [side, file] : m_files)
            sizes << QSize(side, side);
        return sizes;
    }

    QString key() const override { return QStringLiteral("tandeo-sizes"); }
    // clone copies both the file map and any pixmaps already read.
    QIconEngine* clone() const override { return new SizesIconEngine(*this); }
    bool isNull() override { return m_files.empty(); }

private:
    std::map<int, QString> m_files;
    std::map<int, QPixmap> m_read;
};

// A standard icon of a style, asked of the style only when it is first drawn or measured.
class LazyStandardIconEngine : public QIconEngine {
public:
    LazyStandardIconEngine(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which)
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("tandeo-lazy-standard"); }
    QIconEngine* clone() const override { return new LazyStandardIconEngine(*this); }
    // Whether there is an icon is known without reading it: a style always draws these.
    bool isNull() override { return m_icon && m_icon->isNull(); }

private:
    // Asks the style once and keeps the result, even a null icon. m_style is a QPointer, so if the
    // style has been deleted meanwhile it reads as null and this gives an empty icon.
    QIcon& icon()
    {
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

// A proxy style that answers only the two toolbar extension-button pixmaps with lazy icons and
// passes every other request on. The engine is given baseStyle() rather than this proxy, so its
// later standardIcon call goes to the wrapped style instead of coming back here.
class LazyExtensionIconStyle : public QProxyStyle {
public:
    explicit LazyExtensionIconStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton ||
            which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new LazyStandardIconEngine(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

QStyle* styleWithLazyExtensionIcons(QStyle* base)
{
    // QProxyStyle takes ownership of base.
    return new LazyExtensionIconStyle(base);
}

QImage portablePixmap(const QString& file)
{
    // A resource stored uncompressed is read in place; anything else through a file.
    const QResource resource(file);
    QByteArray read;
    QByteArrayView bytes;
    // Only an uncompressed resource can be read in place. Its bytes belong to the resource, so
    // nothing is copied before the conversion at the end.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        bytes = QByteArrayView(reinterpret_cast<const char*>(resource.data()), resource.size());
    } else {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        read = in.readAll();
        bytes = read;
    }
    // Only the binary P6 form is accepted.
    if (!bytes.startsWith("P6"))
        return {};
    qsizetype pos = 2;
    const long long width = headerNumber(bytes, pos);
    const long long height = headerNumber(bytes, pos);
    const long long maximum = headerNumber(bytes, pos);
    // One white space character ends the header.
    ++pos;
    // The bytes after the header must cover width * height * 3; for example, a 640x480 image needs
    // 921600 bytes. Sides above 65536 are refused, which keeps that product and the int casts
    // below within range.
    if (width <= 0 || height <= 0 || maximum != 255 || width > 1 << 16 || height > 1 << 16 ||
        bytes.size() - pos < width * height * 3)
        return {};
    // This image borrows the bytes without copying them, each row being width * 3 bytes long.
    // convertToFormat makes the copy that is returned, so the result does not refer to read or to
    // the resource afterwards.
    const QImage view(reinterpret_cast<const uchar*>(bytes.constData() + pos), int(width),
                      int(height), int(width * 3), QImage::Format_RGB888);
    return view.convertToFormat(QImage::Format_RGB32);
}

QIcon iconOfSizes(const QList<std::pair<int, QString>>& files)
{
    std::map<int, QString> bySize;
    // When a side is given twice, the last file given for it is kept.
    for (const auto& [side, file] : files)
        bySize[side] = file;
    return QIcon(new SizesIconEngine(std::move(bySize)));
}

} // namespace ui
