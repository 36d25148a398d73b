#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

class QStyle;

namespace ui {

// A picture stored as a binary portable pixmap ("P6", 8 bits a channel), read without the
// image format plugins: the first page shows one, and looking the plugins up alone takes
// longer than reading its bytes. A null image where the file is missing or not such a file.
QImage portablePixmap(const QString& file);

// An icon made of one picture file for each size, each read only when a pixmap of about its
// size is first asked for: a platform that shows no window icon reads none of them.
QIcon iconOfSizes(const QList<std::pair<int, QString>>& files);

// The given style, with the icons of the tool and menu bars' extension buttons read only when
// one is first drawn: every menu bar makes its extension button at once, though the button
// shows only when the menus do not fit, and reading its icon looks up every image format
// plugin. The result owns base.
QStyle* styleWithLazyExtensionIcons(QStyle* base);

} // namespace ui
