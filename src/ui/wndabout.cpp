/*
 * Builds a small about window on a white background, with a fixed size and no modality. It holds a
 * bold italic title that carries the version string, a centred blurb, a link button for the site
 * address and an OK button. The controls are placed at fixed positions through place(). OK only
 * hides the window, so the same instance can be shown again with showInFront.
 */
#include "ui/wndabout.h"

#include "news/urlbutton.h"
#include "ui/defaultbutton.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// Copies the application's font but fixes its pixel size, so the text fits the boxes it was placed
// in whatever point size the system uses.
QFont systemFont(int pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

// Sets the widget's parent, object name and geometry in the parent's coordinates, and returns the
// same pointer typed as W, so the caller keeps the concrete type for the calls that follow.
template <class W> W* place(W* widget, QWidget* parent, const char* name, QRect r)
{
    widget->setParent(parent);
    widget->setObjectName(QLatin1StringView(name));
    widget->setGeometry(r);
    return widget;
}

} // namespace

wndAbout::wndAbout(const QString& version, const QString& siteAddress, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("wndAbout"));
    // The title is in Tahoma.
    ui::loadDeferredFonts();
    setWindowTitle(QStringLiteral("About Tandeo"));
    // Non-modal: the main window stays usable while this one is open.
    setModal(false);
    setFixedSize(kContentWidth, kContentHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // The title's text is filled in at the end of the constructor, once the version is known to
    // the label.
    StaticText1 = place(new QLabel, this, "StaticText1", {20, 6, 321, 34});
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(24);
    title.setBold(true);
    title.setItalic(true);
    StaticText1->setFont(title);
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette darkBlue = StaticText1->palette();
    darkBlue.setColor(QPalette::WindowText, QColor(29, 15, 122));
    StaticText1->setPalette(darkBlue);

    StaticText7 = place(new QLabel(QStringLiteral("Tandeo builds opt-in pages for your "
                                                  "autoresponder.\n"
                                                  "Written and looked after by the Tandeo team.\n"
                                                  "Thank you for building with us!")),
                        this, "StaticText7", {32, 72, 316, 45});
    StaticText7->setFont(systemFont(12));
    StaticText7->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette black = StaticText7->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    StaticText7->setPalette(black);

    URLButton1 = place(new URLButton(siteAddress), this, "URLButton1", {20, 136, 110, 20});
    QFont link(QStringLiteral("Arial"));
    link.setPixelSize(11);
    link.setUnderline(true);
    URLButton1->setFont(link);
    URLButton1->SetJustification(0);
    URLButton1->UseMyTextStyles = true;
    URLButton1->SetURL(siteAddress, false);
    URLButton1->Opening();

    BevelButton1 =
        place(new QPushButton(QStringLiteral("OK")), this, "BevelButton1", {288, 136, 60, 22});
    BevelButton1->setFont(systemFont(12));
    ui::setDialogDefault(*this, *BevelButton1);
    connect(BevelButton1, &QPushButton::clicked, this, &wndAbout::BevelButton1_Action);
    // The window opens with OK in the focus, so Return and Escape close it; Tab reaches the
    // link, which opens with Return or Space.
    QWidget::setTabOrder(URLButton1, BevelButton1);
    BevelButton1->setFocus();
    BevelButton1->setAccessibleName(QStringLiteral("OK"));

    // The window's opening.
    StaticText1->setText(QStringLiteral("Tandeo v") + version);
}

// show() alone leaves an already visible window where it is; raise and activateWindow bring it
// above the others and give it focus.
void wndAbout::showInFront()
{
    show();
    raise();
    activateWindow();
}

void wndAbout::BevelButton1_Action()
{
    // Hiding instead of closing keeps the window and its controls alive, so showInFront can bring
    // the same instance back.
    hide();
}
