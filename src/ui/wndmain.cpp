/*
 * Builds the wizard's main window: a white content area of fixed size holding a stacked panel of
 * five pages, the Prev and Next buttons, a headline label and link beneath them, and a timer. Only
 * page 0 is built at construction. Pages 1–4 get their controls all at once through buildPages,
 * the first time any of them shows or when control() looks up a widget by name. Each settings
 * control is named after a project page setting and takes its default text or index from
 * project::findSetting, so the names in the settings table and the object names must agree.
 * Handlers are connected in two passes: connectHandlers for the window's own controls, and
 * connectPageHandlers once the pages exist.
 */
#include "ui/wndmain.h"

#include "news/urlbutton.h"
#include "project/pagesettings.h"
#include "ui/fonts.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <limits>
#include <utility>

namespace {

// Where the page panel sits in the window; controls are laid out in window coordinates.
constexpr QPoint kPanelOrigin{20, 14};

// Builds a font from a family name at a pixel size, so each label keeps the box size it was laid
// out for.
QFont makeFont(const char* family, int pixels, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The application's font at a fixed pixel size, for the controls that follow the system's family
// rather than a named one.
QFont systemFont(int pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    return f;
}

// Puts a new control into its parent at a place given in window coordinates; origin is
// the parent's top-left corner in window coordinates.
template <class W>
W* place(W* widget, QWidget* parent, QPoint origin, const char* name, int x, int y, int width,
         int height)
{
    widget->setParent(parent);
    widget->setObjectName(QLatin1StringView(name));
    // Subtracting the origin turns window coordinates into the parent's. For example, a field at
    // window x=163 on a page whose origin is (20,14) lands at x=143 inside the page.
    widget->setGeometry(x - origin.x(), y - origin.y(), width, height);
    return widget;
}

// A bold, right-aligned field label.
QLabel* label(QWidget* parent, QPoint origin, const char* name, QRect r, const QString& text)
{
    auto* l = place(new QLabel(text), parent, origin, name, r.x(), r.y(), r.width(), r.height());
    l->setFont(makeFont("Arial", 12, true));
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

// A plain explanatory text that wraps inside its box.
QLabel* explanation(QWidget* parent, QPoint origin, const char* name, QRect r, const QString& text)
{
    auto* l = place(new QLabel(text), parent, origin, name, r.x(), r.y(), r.width(), r.height());
    l->setFont(makeFont("Arial", 12));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

// "Step n:" in large type.
QLabel* stepTitle(QWidget* parent, QPoint origin, const char* name, const QString& text)
{
    // Every step title sits at the same window position, (31,21), on its page.
    auto* l = place(new QLabel(text), parent, origin, name, 31, 21, 53, 20);
    QFont title = makeFont("Tahoma", 18);
    // The free Tahoma runs a little wider than the box was drawn for; tighten it so the
    // colon stays in sight.
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    l->setFont(title);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// The object name is also the key into the settings table: the field's starting text is that
// setting's default, so each edit must be named after a setting.
QLineEdit* edit(QWidget* parent, QPoint origin, const char* name, QRect r)
{
    auto* e = place(new QLineEdit, parent, origin, name, r.x(), r.y(), r.width(), r.height());
    e->setFont(makeFont("Arial", 12));
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    e->setPalette(p);
    e->setText(project::defaultText(*project::findSetting(QLatin1StringView(name))));
    // Folds pasted line breaks into spaces and lifts the length limit; see holdOneLine below.
    holdOneLine(e);
    return e;
}

// Like edit, but multi-line, so line breaks are kept.
QPlainTextEdit* multiLineEdit(QWidget* parent, QPoint origin, const char* name, QRect r)
{
    auto* e = place(new QPlainTextEdit, parent, origin, name, r.x(), r.y(), r.width(), r.height());
    e->setFont(makeFont("Arial", 12));
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    e->setPalette(p);
    e->setPlainText(project::defaultText(*project::findSetting(QLatin1StringView(name))));
    return e;
}

QPushButton* button(QWidget* parent, QPoint origin, const char* name, QRect r, const QString& text)
{
    auto* b = place(new QPushButton(text), parent, origin, name, r.x(), r.y(), r.width(), r.height());
    b->setFont(makeFont("Arial", 12));
    // Keeps the button from becoming the default one when it takes focus; PushButton2 is the only
    // button made default, and that is done explicitly.
    b->setAutoDefault(false);
    return b;
}

QGroupBox* group(QWidget* parent, QPoint origin, const char* name, QRect r)
{
    auto* g = place(new QGroupBox, parent, origin, name, r.x(), r.y(), r.width(), r.height());
    g->setFlat(false);
    return g;
}

// Items are added before the index is set. An empty list, as popTemplate is built, skips the
// setting's default, because there is no entry for it to select.
QComboBox* popup(QWidget* parent, QPoint origin, const char* name, QRect r, const QStringList& items)
{
    auto* c = place(new QComboBox, parent, origin, name, r.x(), r.y(), r.width(), r.height());
    c->setFont(makeFont("Arial", 12));
    c->addItems(items);
    if (!items.isEmpty())
        c->setCurrentIndex(project::findSetting(QLatin1StringView(name))->numberDefault);
    return c;
}

// A wizard page whose controls are made just before it first shows.
class PageBuiltWhenShown : public QWidget {
public:
    explicit PageBuiltWhenShown(std::function<void()> build) : m_build(std::move(build)) {}

    void setVisible(bool visible) override
    {
        if (visible && m_build)
            std::exchange(m_build, nullptr)();
        QWidget::setVisible(visible);
    }

private:
    std::function<void()> m_build;
};

const QString kExplainSalutation = QStringLiteral(
    "If the user has Javascript turned off (not very likely) you'll want to specify a greeting to "
    "use instead of seeing, \"Dear (blank),\" -- a good default might be Friend or Prospect, or "
    "maybe be more specific for your market -- Dog Trainer or Long Distance Cycler.");

} // namespace

// The order matters: the controls must exist before the keyboard is set up and the handlers are
// connected, and Opening runs last, on the finished window.
wndMain::wndMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("wndMain"));
    buildWindow();
    setUpKeyboard();
    connectHandlers();
    Opening();
}

// The flag is set before any page is built, so a control() call reached during the build returns
// at once instead of starting a second build. PagesBuilt is emitted only after the controls and
// their handlers exist.
void wndMain::buildPages()
{
    if (m_pagesBuilt)
        return;
    m_pagesBuilt = true;
    // Indexes 1–4 are the PageBuiltWhenShown pages made in buildWindow.
    buildPage1(pnlMain->widget(1));
    buildPage2(pnlMain->widget(2));
    buildPage3(pnlMain->widget(3));
    buildPage4(pnlMain->widget(4));
    // Runs again now that the page controls exist; the constructor's call ran before any of them
    // did.
    setUpKeyboard();
    connectPageHandlers();
    emit PagesBuilt();
}

wndMain::~wndMain()
{
    // The bullet list's rows are removed when the list goes, after this window's members:
    // that is no change of the page to hear about.
    if (lstBullets)
        lstBullets->model()->disconnect(this);
}

void wndMain::buildWindow()
{
    setWindowTitle(QStringLiteral("Tandeo"));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    // Together with SetFixedSize on the window's layout, the window takes exactly the content's
    // size and cannot be resized.
    content->setFixedSize(kContentWidth, kContentHeight);
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    setCentralWidget(content);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QPoint window(0, 0);
    // The panel sits at window (20,14), the same point as kPanelOrigin, which the page builders
    // subtract from their window coordinates.
    pnlMain = place(new QStackedWidget, content, window, "pnlMain", 20, 14, 672, 410);
    // The window opens on the first page; the others are built when one of them is about to
    // show, or when a command needs their controls first (see buildPages).
    for (int number = 0; number < 5; ++number) {
        QWidget* page =
            number == 0 ? new QWidget : new PageBuiltWhenShown([this] { buildPages(); });
        page->setObjectName(QStringLiteral("page%1").arg(number));
        pnlMain->addWidget(page);
    }
    buildPage0(pnlMain->widget(0));
    pnlMain->setCurrentIndex(0);

    cmdPrev = button(content, window, "cmdPrev", {520, 432, 80, 20}, QStringLiteral("<< Prev"));
    // pnlMain_Change is not connected until connectHandlers, so it never runs for the first page;
    // Prev is disabled here by hand instead.
    cmdPrev->setEnabled(false);
    cmdNext = button(content, window, "cmdNext", {612, 432, 80, 20}, QStringLiteral("Next >>"));

    lblHeadlines = place(new QLabel(QStringLiteral("Click for more info:")), content, window,
                         "lblHeadlines", 15, 451, 91, 16);
    lblHeadlines->setFont(makeFont("Arial", 10, false, true));
    lblHeadlines->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblHeadlines->hide();

    URLButton1 = place(new URLButton(QString(98, QLatin1Char('-'))), content, window, "URLButton1",
                       31, 466, 640, 20);
    QFont link = makeFont("Arial", 11);
    link.setUnderline(true);
    URLButton1->setFont(link);
    QPalette linkColour = URLButton1->palette();
    linkColour.setColor(QPalette::WindowText, QColor(0x0A, 0x04, 0xFF));
    URLButton1->setPalette(linkColour);
    URLButton1->UseMyTextStyles = true;
    URLButton1->hide();
    URLButton1->Opening();

    RSSTimer = new QTimer(this);
    RSSTimer->setObjectName(QStringLiteral("RSSTimer"));
    // Only the interval, 5000 ms, is set here; this method does not start the timer.
    RSSTimer->setInterval(5000);
    buildTicker();
}

void wndMain::buildPage0(QWidget* page)
{
    const QPoint origin = kPanelOrigin;
    Rectangle1 = place(new QFrame, page, origin, "Rectangle1", 92, 31, 528, 370);
    // White, inside a two-pixel black border. Drawn by the frame itself: a style sheet
    // would put its own style in front of the frame and both labels in it.
    Rectangle1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Rectangle1->setLineWidth(2);
    QPalette blackOnWhite = Rectangle1->palette();
    blackOnWhite.setColor(QPalette::Window, Qt::white);
    blackOnWhite.setColor(QPalette::WindowText, Qt::black);
    Rectangle1->setPalette(blackOnWhite);
    Rectangle1->setAutoFillBackground(true);

    // The rectangle's top-left corner in window coordinates; its children are given in window
    // coordinates too. For example, Canvas1 at window (180,48) lands at (88,17) inside the
    // rectangle.
    const QPoint inRectangle(92, 31);
    Canvas1 = place(new QLabel, Rectangle1, inRectangle, "Canvas1", 180, 48, 353, 265);
    Canvas1->setPixmap(QPixmap::fromImage(ui::portablePixmap(QStringLiteral(":/logosm.ppm"))));
    Canvas1->setAlignment(Qt::AlignCenter);

    StaticText2 = place(new QLabel(QStringLiteral("Opt-in pages in four steps\n"
                                                  "Made by the Tandeo team\n"
                                                  "Your page, your list, your autoresponder")),
                        Rectangle1, inRectangle, "StaticText2", 198, 316, 316, 45);
    StaticText2->setFont(systemFont(12));
    StaticText2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void wndMain::buildPage1(QWidget* page)
{
    const QPoint o = kPanelOrigin;
    StaticText1 = stepTitle(page, o, "StaticText1", QStringLiteral("Step 1:"));
    StaticText39 = explanation(page, o, "StaticText39", {95, 26, 527, 18},
                               QStringLiteral("Fill in the following for your new Tandeo page."));
    StaticText37 = label(page, o, "StaticText37", {41, 70, 118, 20}, QStringLiteral("Product Name:"));
    txtProductName = edit(page, o, "txtProductName", {163, 70, 215, 22});
    // The page's description sits beside the product's name, which also goes into the page's
    // head, and is edited in a dialog of its own.
    cmdDescription =
        button(page, o, "cmdDescription", {390, 70, 105, 22}, QStringLiteral("&Description..."));
    cmdDescription->setToolTip(QStringLiteral("What search engines and link previews show "
                                              "under your page's title."));
    // Zero-sized, hidden and left out of the tab chain, it only carries the description setting,
    // so control(), resetSetting and the change marking still find it by its name.
    txtDescription = multiLineEdit(page, o, "txtDescription", {0, 0, 0, 0});
    txtDescription->hide();
    txtDescription->setFocusPolicy(Qt::NoFocus);
    StaticText38 = explanation(page, o, "StaticText38", {163, 96, 500, 31},
                               QStringLiteral("The name of your product will be included in the "
                                              "Title of your opt-in page."));
    StaticText3 = label(page, o, "StaticText3", {41, 141, 118, 20},
                        QStringLiteral("Default Salutation:"));
    txtSalutation = edit(page, o, "txtSalutation", {163, 139, 215, 22});
    StaticText26 = explanation(page, o, "StaticText26", {163, 165, 500, 49}, kExplainSalutation);
    StaticText4 = label(page, o, "StaticText4", {41, 236, 118, 20}, QStringLiteral("Domain Name:"));
    txtDomain = edit(page, o, "txtDomain", {163, 236, 215, 22});
    txtDomain->setToolTip(QStringLiteral("Do not include http:// or www -- this is just the domain "
                                         "name itself of the web server where this code will "
                                         "reside."));
    StaticText27 = explanation(
        page, o, "StaticText27", {163, 262, 500, 31},
        QStringLiteral("The main domain of your site. Don't include the http:// header, just the "
                       "domain name, such as %1 or www.%1.")
            .arg(project::kExampleDomain));
    StaticText5 = label(page, o, "StaticText5", {41, 314, 118, 20},
                        QStringLiteral("AR Email Address:"));
    StaticText5->setToolTip(QStringLiteral("The email address of your autoresponder."));
    txtARAddress = edit(page, o, "txtARAddress", {163, 314, 215, 22});
    lblCopyTo = label(page, o, "lblCopyTo", {382, 316, 142, 20},
                      QStringLiteral("Copy each sign-up to:"));
    txtCopyTo = edit(page, o, "txtCopyTo", {526, 314, 137, 22});
    txtCopyTo->setToolTip(QStringLiteral(
        "Optional: your own e-mail address. The sign-up script sends you a copy of every sign-up, "
        "so you hear of each one even when the autoresponder's mail is refused."));
    // The label shows the same tooltip as the field it stands for.
    lblCopyTo->setToolTip(txtCopyTo->toolTip());
    lblCopyTo->setBuddy(txtCopyTo);
    StaticText28 = explanation(
        page, o, "StaticText28", {163, 340, 500, 64},
        QStringLiteral("Most autoresponders allow you to subscribe by sending the account a blank "
                       "email -- put the address in this space. If your autoresponder doesn't "
                       "allow that, you can put your own email address here and then enter the "
                       "prospect's info into your autoresponder manually."));
}

void wndMain::buildPage2(QWidget* page)
{
    const QPoint o = kPanelOrigin;
    StaticText29 = stepTitle(page, o, "StaticText29", QStringLiteral("Step 2:"));
    StaticText30 = explanation(
        page, o, "StaticText30", {94, 26, 527, 42},
        QStringLiteral("You have two options when a prospect subscribes -- send them to a Sales "
                       "Letter or Thank You page, or you can ask them to choose an option (up to "
                       "five choices) and send them to a different page and subscribe them to a "
                       "different autoresponder depending on their choice."));

    // Both radio buttons have the page as their parent, so Qt's auto-exclusivity makes checking
    // one clear the other. resetSetting relies on this.
    RadioButton1 = place(new QRadioButton, page, o, "RadioButton1", 31, 92, 20, 20);
    RadioButton1->setChecked(true);
    GroupBox2 = group(page, o, "GroupBox2", {50, 83, 613, 75});
    // The group box's window origin, so its children can also be placed in window coordinates.
    const QPoint g2(50, 83);
    StaticText9 = label(GroupBox2, g2, "StaticText9", {62, 92, 100, 20},
                        QStringLiteral("Sales Letter URL:"));
    txtSalesLetterURL = edit(GroupBox2, g2, "txtSalesLetterURL", {165, 92, 396, 22});
    chkThanks = place(new QCheckBox, GroupBox2, g2, "chkThanks", 68, 121, 20, 20);
    chkThanks->setToolTip(QStringLiteral("Check this only if you want to specify a different "
                                         "\"thanks for signing up\" page than the sales letter."));
    lblThanks = label(GroupBox2, g2, "lblThanks", {81, 121, 81, 20}, QStringLiteral("Thanks URL:"));
    // The Thanks label and field start disabled to match chkThanks, which starts unchecked.
    lblThanks->setEnabled(false);
    lblThanks->setToolTip(
        QStringLiteral("The URL of the page that should be seen after the opt-in page."));
    txtThanksURL = edit(GroupBox2, g2, "txtThanksURL", {165, 121, 396, 22});
    txtThanksURL->setEnabled(false);

    StaticText43 = place(new QLabel(QString(121, QLatin1Char('_'))), page, o, "StaticText43", 96,
                         149, 527, 20);
    StaticText43->setFont(makeFont("Arial", 12));
    StaticText43->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    RadioButton2 = place(new QRadioButton, page, o, "RadioButton2", 31, 170, 20, 20);
    GroupBox3 = group(page, o, "GroupBox3", {50, 170, 613, 235});
    // The second option's group starts disabled to match RadioButton2, which starts unchecked; the
    // radio sits outside the group, so it stays clickable.
    GroupBox3->setEnabled(false);
    const QPoint g3(50, 170);
    StaticText46 = label(GroupBox3, g3, "StaticText46", {56, 215, 64, 20}, QStringLiteral("Wording:"));
    txtChoiceWording = edit(GroupBox3, g3, "txtChoiceWording", {126, 215, 273, 22});
    StaticText21 = label(GroupBox3, g3, "StaticText21", {432, 215, 64, 20}, QStringLiteral("Display:"));
    popChoiceFormat = popup(GroupBox3, g3, "popChoiceFormat", {508, 215, 124, 20},
                            {QStringLiteral("Drop-down List"), QStringLiteral("Radio-button List")});

    // A field label that is centred over its column instead of right-aligned.
    auto heading = [&](const char* name, QRect r, const QString& text) {
        QLabel* l = label(GroupBox3, g3, name, r, text);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return l;
    };
    StaticText41 = heading("StaticText41", {118, 260, 87, 19}, QStringLiteral("Display Text"));
    StaticText45 = heading("StaticText45", {319, 260, 101, 19}, QStringLiteral("Page URL"));
    StaticText20 = heading("StaticText20", {508, 260, 109, 19}, QStringLiteral("AR Email Address"));

    // Pointers to the members let one loop fill all fifteen fields. Row n's names end in n+1: for
    // n=0 they are txtDisplay1, txtChoice1 and txtChoiceAR1, each matched to the setting of that
    // name.
    QLineEdit** display[] = {&txtDisplay1, &txtDisplay2, &txtDisplay3, &txtDisplay4, &txtDisplay5};
    QLineEdit** url[] = {&txtChoice1, &txtChoice2, &txtChoice3, &txtChoice4, &txtChoice5};
    QLineEdit** address[] = {&txtChoiceAR1, &txtChoiceAR2, &txtChoiceAR3, &txtChoiceAR4,
                             &txtChoiceAR5};
    const int rowTops[] = {276, 301, 326, 350, 375};
    for (int n = 0; n < 5; ++n) {
        // The name passed to edit comes from constData() of a temporary. It lives until the end of
        // the full expression, so it only needs to last through the edit call, which turns it into
        // a string.
        const QByteArray row = QByteArray::number(n + 1);
        *display[n] = edit(GroupBox3, g3, ("txtDisplay" + row).constData(), {56, rowTops[n], 214, 20});
        *url[n] = edit(GroupBox3, g3, ("txtChoice" + row).constData(), {282, rowTops[n], 176, 20});
        *address[n] = edit(GroupBox3, g3, ("txtChoiceAR" + row).constData(), {470, rowTops[n], 184, 20});
    }
}

void wndMain::buildPage3(QWidget* page)
{
    const QPoint o = kPanelOrigin;
    StaticText32 = stepTitle(page, o, "StaticText32", QStringLiteral("Step 3:"));
    StaticText34 = explanation(
        page, o, "StaticText34", {96, 26, 523, 35},
        QStringLiteral("Here's where you set the wording for your opt-in page. The formatting is set "
                       "to a default that can be changed in the page later, if you like. Most of "
                       "these fields are optional."));
    StaticText14 = label(page, o, "StaticText14", {65, 71, 56, 20}, QStringLiteral("Headline:"));
    txtHeadline = multiLineEdit(page, o, "txtHeadline", {133, 71, 307, 70});
    txtHeadline->setFont(makeFont("Tahoma", 18));
    QPalette red = txtHeadline->palette();
    red.setColor(QPalette::Text, QColor(0xFF, 0x05, 0x12));
    txtHeadline->setPalette(red);

    StaticText40 = label(page, o, "StaticText40", {468, 71, 99, 20}, QStringLiteral("HTML Template:"));
    // Built with no items, so popup leaves it without a current index.
    popTemplate = popup(page, o, "popTemplate", {475, 93, 179, 20}, {});
    lblUserTemplate = place(new QLabel, page, o, "lblUserTemplate", 475, 114, 179, 20);
    lblUserTemplate->setFont(makeFont("Arial", 10));
    lblUserTemplate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText17 = label(page, o, "StaticText17", {475, 145, 38, 20}, QStringLiteral("Audio:"));
    popAudio = popup(page, o, "popAudio", {475, 164, 179, 18},
                     {QStringLiteral("No audio"), QStringLiteral("Audio - manual start"),
                      QStringLiteral("Audio - autostart")});
    lblPrivacyURL = label(page, o, "lblPrivacyURL", {475, 192, 179, 20},
                          QStringLiteral("Privacy policy URL:"));
    lblPrivacyURL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtPrivacyURL = edit(page, o, "txtPrivacyURL", {475, 212, 179, 22});
    txtPrivacyURL->setToolTip(QStringLiteral("The web address of your privacy policy, such as "
                                             "https://%1/privacy.html.")
                                  .arg(project::kExampleDomain));
    lblPrivacyURL->setBuddy(txtPrivacyURL);
    lblPrivacyNote = explanation(page, o, "lblPrivacyNote", {475, 238, 179, 54},
                                 QStringLiteral("Optional. When set, the form shows a line that "
                                                "links your privacy policy."));
    lblPrivacyNote->setFont(makeFont("Arial", 11));

    StaticText15 = label(page, o, "StaticText15", {72, 146, 49, 20}, QStringLiteral("Body:"));
    txtBody = multiLineEdit(page, o, "txtBody", {133, 146, 307, 70});
    StaticText48 = label(page, o, "StaticText48", {72, 221, 49, 20}, QStringLiteral("Bullets:"));
    lstBullets = place(new QListWidget, page, o, "lstBullets", 133, 221, 307, 70);
    lstBullets->setFont(makeFont("Arial", 12));
    cmdAdd = place(new QPushButton(QStringLiteral("+")), page, o, "cmdAdd", 440, 221, 24, 22);
    cmdAdd->setFont(systemFont(12));
    cmdAdd->setToolTip(QStringLiteral("Add a new bullet to the list."));
    cmdAdd->setAutoDefault(false);
    cmdDelete = place(new QPushButton(QStringLiteral("-")), page, o, "cmdDelete", 440, 242, 24, 22);
    cmdDelete->setFont(systemFont(12));
    cmdDelete->setToolTip(QStringLiteral("Delete the selected bullet from the list."));
    cmdDelete->setAutoDefault(false);

    StaticText12 = label(page, o, "StaticText12", {24, 296, 97, 20}, QStringLiteral("Opt-In Message:"));
    txtOptin = multiLineEdit(page, o, "txtOptin", {133, 296, 307, 48});
    StaticText13 = label(page, o, "StaticText13", {472, 298, 91, 20}, QStringLiteral("Submit Button:"));
    txtSubmit = edit(page, o, "txtSubmit", {475, 320, 169, 22});
    StaticText16 = label(page, o, "StaticText16", {51, 350, 70, 20}, QStringLiteral("Testimonial:"));
    txtTestimonial = multiLineEdit(page, o, "txtTestimonial", {133, 350, 307, 53});

    // The split test's second headline sits under the headline's label, and is edited in a
    // dialog of its own; the label under the button tells whether the test is on.
    cmdHeadlineB =
        button(page, o, "cmdHeadlineB", {24, 95, 97, 22}, QStringLiteral("Headline B..."));
    cmdHeadlineB->setToolTip(QStringLiteral("Test a second headline against this one: each "
                                            "visitor sees one of the two."));
    lblHeadlineB = place(new QLabel, page, o, "lblHeadlineB", 24, 120, 97, 18);
    lblHeadlineB->setFont(makeFont("Arial", 10, false, true));
    lblHeadlineB->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A hidden carrier for the second headline's setting, like txtDescription: it is findable by
    // name but cannot be seen or focused.
    txtHeadlineB = multiLineEdit(page, o, "txtHeadlineB", {0, 0, 0, 0});
    txtHeadlineB->hide();
    txtHeadlineB->setFocusPolicy(Qt::NoFocus);
}

void wndMain::buildPage4(QWidget* page)
{
    const QPoint o = kPanelOrigin;
    StaticText35 = stepTitle(page, o, "StaticText35", QStringLiteral("Step 4:"));
    StaticText36 = explanation(
        page, o, "StaticText36", {96, 26, 523, 53},
        QStringLiteral("When you Generate the code you will be able to choose a folder for the "
                       "files. After generation you can Preview the opt-in page and view the "
                       "installation notes that will get your new Tandeo page up and running."));
    PushButton2 = button(page, o, "PushButton2", {381, 67, 117, 20}, QStringLiteral("Generate Code"));
    PushButton2->setDefault(true);
    PushButton2->setToolTip(QStringLiteral("Generate the HTML code for your web page."));
    lblPath = place(new QLabel, page, o, "lblPath", 85, 94, 546, 14);
    lblPath->setFont(makeFont("Arial", 11));
    lblPath->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    GroupBox1 = group(page, o, "GroupBox1", {60, 115, 594, 290});
    // The group with the preview, the notes and code insertion starts hidden.
    GroupBox1->hide();
    const QPoint g1(60, 115);
    PushButton1 = button(GroupBox1, g1, "PushButton1", {79, 129, 143, 20},
                         QStringLiteral("Preview Opt-In Page"));
    StaticText44 = explanation(GroupBox1, g1, "StaticText44", {250, 122, 392, 34},
                               QStringLiteral("The opt-in page will not work until you upload it "
                                              "to your server.\nThis is a *view* only."));
    txtNotes = multiLineEdit(GroupBox1, g1, "txtNotes", {71, 167, 572, 192});
    txtNotes->setFont(makeFont("Courier New", 12, true));
    cmdInsertCode = button(GroupBox1, g1, "cmdInsertCode", {79, 371, 143, 20},
                           QStringLiteral("Insert Code..."));
    StaticText19 = explanation(GroupBox1, g1, "StaticText19", {234, 368, 392, 34},
                               QStringLiteral("Choose HTML pages you'd like to personalize. The "
                                              "JavaScript will be inserted and any [fname] tokens "
                                              "found will be replaced."));

    cmdPublish = button(page, o, "cmdPublish", {510, 67, 117, 20}, QStringLiteral("Publish..."));
    cmdPublish->setToolTip(QStringLiteral("Put the generated site on your web host."));
    // Publish starts disabled; Statistics, below, is enabled from the start.
    cmdPublish->setEnabled(false);
    // Unlike Publish it needs no generation of this run: the site may have been published in
    // an earlier one.
    cmdStatistics =
        button(page, o, "cmdStatistics", {259, 67, 117, 20}, QStringLiteral("Page Statistics..."));
    cmdStatistics->setToolTip(QStringLiteral("See the visits, sign-ups and headline split test "
                                             "your published page counted."));
    // The publish settings live with the project but are edited in the Publish dialog.
    const std::pair<QLineEdit**, const char*> publishSettings[] = {
        {&txtPublishProtocol, "txtPublishProtocol"}, {&txtPublishHost, "txtPublishHost"},
        {&txtPublishPort, "txtPublishPort"},         {&txtPublishUser, "txtPublishUser"},
        {&txtPublishFolder, "txtPublishFolder"},     {&txtPublishPage, "txtPublishPage"},
    };
    // Each hidden field is named after its setting, so edit gives it that setting's default and
    // control() can find it.
    for (auto [field, name] : publishSettings) {
        *field = edit(page, o, name, {0, 0, 0, 0});
        (*field)->hide();
        (*field)->setFocusPolicy(Qt::NoFocus);
    }
}

// Connects only the window's own controls; the page controls do not exist until buildPages, which
// connects them through connectPageHandlers.
void wndMain::connectHandlers()
{
    connect(cmdNext, &QPushButton::clicked, this, &wndMain::cmdNext_Action);
    connect(cmdPrev, &QPushButton::clicked, this, &wndMain::cmdPrev_Action);
    connect(pnlMain, &QStackedWidget::currentChanged, this, &wndMain::pnlMain_Change);
    connectTicker();
}

// Runs once, from buildPages, after all page controls exist.
void wndMain::connectPageHandlers()
{

    // Change marking: an edit of a page setting, typed or set by the program, marks the
    // project changed.
    for (const project::PageSetting& setting : project::pageSettings()) {
        // Only line and plain-text edits are wired in this loop, because their change signals
        // differ; the combo box and the bullet list are wired one by one below.
        QWidget* widget = control(QLatin1StringView(setting.name));
        // SettingChanged is a signal, so this connection forwards each text change straight on as
        // SettingChanged.
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            connect(line, &QLineEdit::textChanged, this, &wndMain::SettingChanged);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget); text && text != txtNotes)
            connect(text, &QPlainTextEdit::textChanged, this, &wndMain::SettingChanged);
    }
    // The notes are saved with the project: typing in them is a change; the notes a
    // generation writes there are its report, not an edit.
    connect(txtNotes, &QPlainTextEdit::textChanged, this, [this] {
        // txtNotes is left out of the loop above, so this lambda is its only connection, and no
        // change is reported while m_notesFromGeneration is set.
        if (!m_notesFromGeneration)
            emit SettingChanged();
    });
    connect(popAudio, &QComboBox::currentIndexChanged, this, &wndMain::SettingChanged);
    connect(lstBullets, &QListWidget::currentRowChanged, this, &wndMain::SettingChanged);
    // A change of what goes into the page leaves the site generated before behind.
    connectPageChange();
    connect(popTemplate, &QComboBox::currentIndexChanged, this, &wndMain::popTemplate_Change);

    connect(PushButton2, &QPushButton::clicked, this, &wndMain::PushButton2_Action);
    connect(PushButton1, &QPushButton::clicked, this, &wndMain::PushButton1_Action);
    connect(cmdInsertCode, &QPushButton::clicked, this, &wndMain::cmdInsertCode_Action);
    connect(cmdPublish, &QPushButton::clicked, this, &wndMain::cmdPublish_Action);
    connect(cmdHeadlineB, &QPushButton::clicked, this, &wndMain::cmdHeadlineB_Action);
    connect(cmdDescription, &QPushButton::clicked, this, &wndMain::cmdDescription_Action);
    connect(cmdStatistics, &QPushButton::clicked, this, &wndMain::cmdStatistics_Action);
    connectFieldHandlers();
}

void wndMain::Opening()
{
    startDeals();
}

// Builds the later pages first, so a lookup by name finds their controls even if no such page has
// been shown yet. findChild searches every descendant and returns null when no widget has that
// name.
QWidget* wndMain::control(const QString& name)
{
    buildPages();
    return findChild<QWidget*>(name);
}

// Sets one control back to its setting's default, according to the setting's kind. Check settings
// are left unchanged.
void wndMain::resetSetting(const project::PageSetting& setting)
{
    using project::SettingKind;
    QWidget* widget = control(QLatin1StringView(setting.name));
    switch (setting.kind) {
    case SettingKind::Text:
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setText(project::defaultText(setting));
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            text->setPlainText(project::defaultText(setting));
        break;
    case SettingKind::Choice:
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            // Radio buttons of one group clear each other; clearing one happens by
            // selecting its partner, which the other row of the table does.
            if (setting.numberDefault)
                radio->setChecked(true);
        }
        break;
    case SettingKind::Index:
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            combo->setCurrentIndex(combo->count() > setting.numberDefault ? setting.numberDefault : -1);
        break;
    case SettingKind::Rows:
        if (auto* list = qobject_cast<QListWidget*>(widget))
            list->clear();
        break;
    case SettingKind::Check:
        break;
    }
}

void wndMain::cmdNext_Action()
{
    // Next is disabled on the last page by pnlMain_Change, so the index stays within the five
    // pages.
    pnlMain->setCurrentIndex(pnlMain->currentIndex() + 1);
}

void wndMain::cmdPrev_Action()
{
    pnlMain->setCurrentIndex(pnlMain->currentIndex() - 1);
}

// With five pages, Prev is enabled on pages 1–4 and Next on pages 0–3.
void wndMain::pnlMain_Change(int page)
{
    // The wizard's pages after the first show the step titles and the headline in Tahoma.
    if (page > 0)
        ui::loadDeferredFonts();
    cmdPrev->setEnabled(page > 0);
    cmdNext->setEnabled(page < pnlMain->count() - 1);
}

void wndMain::closeWithoutAsking()
{
    // The flag is set before close(), so closeEvent accepts at once without emitting
    // CloseRequested.
    m_closing = true;
    close();
}

void wndMain::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The close box quits the program, so it asks about unsaved changes first. When the
    // quit goes ahead the application marks the window closing, and this close completes.
    emit CloseRequested();
    // m_closing is read after the emit returns. If a handler called during the emit marks the
    // window closing, this close goes through; otherwise the close is ignored and the window stays
    // open.
    event->setAccepted(m_closing);
}

// A one-line field takes a value of any length (not cut at the default 32,767 characters), and
// line breaks the user pastes become spaces: a value is one line wherever it goes.
void holdOneLine(QLineEdit* field)
{
    // No length limit, so a long value is not cut when it is loaded or typed.
    field->setMaxLength(std::numeric_limits<int>::max());
    // textEdited fires only for the user's own edits, not for setText, so the setText inside this
    // handler does not call it again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        // Built once. A CRLF pair matches as one unit and becomes a single space; a lone CR or LF,
        // the line separator and the paragraph separator each become one space too.
        static const QRegularExpression lineBreaks(
            QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
        if (!text.contains(lineBreaks))
            return;
        // The new cursor position is the length of the text before the cursor, once that text is
        // folded the same way. For example, "ab\r\ncd" with the cursor after "c" (position 5)
        // becomes "ab cd", with the cursor at position 4.
        const int cursor = field->cursorPosition();
        const QString before = text.left(cursor);
        const QString oneLine = QString(text).replace(lineBreaks, QStringLiteral(" "));
        field->setText(oneLine);
        field->setCursorPosition(
            int(QString(before).replace(lineBreaks, QStringLiteral(" ")).size()));
    });
}
