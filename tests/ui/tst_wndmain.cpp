// The main window's controls, their places and initial states, page navigation, and a
// picture of each wizard page for people to look at.

#include "apptest.h"
#include "testapp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

// Checks the main window's controls against a table and drives its page panel through QtTest,
// which runs each private slot as a test. The init slot gives every test a fresh StartedApp and
// cleanup drops it, so no state carries over from one test to the next; window() reaches the
// wndMain that the StartedApp holds. controlsOfTheLayout reads one table row per control, keyed by
// the row's name, and compares class, place, parent page, text and states.
// pagesBuiltWhenFirstNeeded swaps in an app whose pages wait for a trigger, and pagePictures saves
// one PNG per page.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test slot, so each test starts from a newly opened window.
    void init() { m_started = std::make_unique<StartedApp>(); }
    // Called after every test slot. Resetting here means the next init never builds a second app
    // while the previous one still exists.
    void cleanup() { m_started.reset(); }

    void controlsOfTheLayout_data();
    void controlsOfTheLayout();
    void windowItself();
    void navigation();
    void pagesBuiltWhenFirstNeeded_data();
    void pagesBuiltWhenFirstNeeded();
    void pagePictures();

private:
    // Returns a reference into m_started. It is only usable between init and cleanup, and it must
    // be fetched again after a test replaces m_started.
    wndMain& window() { return m_started->window(); }
    std::unique_ptr<StartedApp> m_started;
};

// Each row is named after a control's objectName, and controlsOfTheLayout finds the control by
// that data tag, so a row name must match the widget name exactly.
void TestMainWindow::controlsOfTheLayout_data()
{
    QTest::addColumn<QString>("kind"); // the Qt class the control is made of
    QTest::addColumn<QRect>("place");  // window coordinates
    QTest::addColumn<QString>("text"); // its caption or text, "*" for not checked here
    QTest::addColumn<int>("page");     // -1 outside the page panel
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible"); // on its own (hidden at creation or not)

    // A text of "*" makes controlsOfTheLayout skip the text comparison for that row.
    const QString any = QStringLiteral("*");
    // The defaults expect a control that is enabled and not hidden, so only the rows that differ
    // pass the last two arguments.
    auto row = [](const char* name, const char* kind, QRect place, const QString& text, int page,
                  bool enabled = true, bool visible = true) {
        QTest::newRow(name) << QString::fromLatin1(kind) << place << text << page << enabled << visible;
    };
    // Outside the panel
    row("pnlMain", "QStackedWidget", {20, 14, 672, 410}, any, -1);
    // Prev starts disabled because the window opens on page 0. The navigation test checks the same
    // state.
    row("cmdPrev", "QPushButton", {520, 432, 80, 20}, "<< Prev", -1, false);
    row("cmdNext", "QPushButton", {612, 432, 80, 20}, "Next >>", -1);
    row("lblHeadlines", "QLabel", {15, 451, 91, 16}, "Click for more info:", -1, true, false);
    // The link fits itself to its placeholder caption when it opens.
    QFont link(QStringLiteral("Arial"));
    link.setPixelSize(11);
    link.setUnderline(true);
    const QFontMetrics linkMetrics(link);
    const QString hyphens(98, QLatin1Char('-'));
    row("URLButton1", "URLButton",
        {31, 466, linkMetrics.horizontalAdvance(hyphens) + 4, linkMetrics.height()}, hyphens, -1,
        true, false);
    // Page 0
    row("Rectangle1", "QFrame", {92, 31, 528, 370}, any, 0);
    row("Canvas1", "QLabel", {180, 48, 353, 265}, any, 0);
    row("StaticText2", "QLabel", {198, 316, 316, 45}, any, 0);
    // Page 1
    row("StaticText1", "QLabel", {31, 21, 53, 20}, "Step 1:", 1);
    row("StaticText39", "QLabel", {95, 26, 527, 18}, "Fill in the following for your new Tandeo page.", 1);
    row("StaticText37", "QLabel", {41, 70, 118, 20}, "Product Name:", 1);
    row("txtProductName", "QLineEdit", {163, 70, 215, 22}, "New Blue Widgets", 1);
    row("cmdDescription", "QPushButton", {390, 70, 105, 22}, "&Description...", 1);
    // txtDescription is expected to be hidden, with a zero size and its top-left mapped to the
    // central widget's origin.
    row("txtDescription", "QPlainTextEdit", {0, 0, 0, 0}, "", 1, true, false);
    row("StaticText38", "QLabel", {163, 96, 500, 31}, any, 1);
    row("StaticText3", "QLabel", {41, 141, 118, 20}, "Default Salutation:", 1);
    row("txtSalutation", "QLineEdit", {163, 139, 215, 22}, "Fellow Entrepreneur", 1);
    row("StaticText26", "QLabel", {163, 165, 500, 49}, any, 1);
    row("StaticText4", "QLabel", {41, 236, 118, 20}, "Domain Name:", 1);
    row("txtDomain", "QLineEdit", {163, 236, 215, 22}, "example.com", 1);
    row("StaticText27", "QLabel", {163, 262, 500, 31},
        "The main domain of your site. Don't include the http:// header, just the domain name, "
        "such as example.com or www.example.com.", 1);
    row("StaticText5", "QLabel", {41, 314, 118, 20}, "AR Email Address:", 1);
    row("txtARAddress", "QLineEdit", {163, 314, 215, 22}, "subscribe@example.com", 1);
    row("StaticText28", "QLabel", {163, 340, 500, 64}, any, 1);
    // Page 2
    row("StaticText29", "QLabel", {31, 21, 53, 20}, "Step 2:", 2);
    row("StaticText30", "QLabel", {94, 26, 527, 42}, any, 2);
    row("RadioButton1", "QRadioButton", {31, 92, 20, 20}, "", 2);
    row("GroupBox2", "QGroupBox", {50, 83, 613, 75}, "", 2);
    row("StaticText9", "QLabel", {62, 92, 100, 20}, "Sales Letter URL:", 2);
    row("txtSalesLetterURL", "QLineEdit", {165, 92, 396, 22}, "http://example.com/salescopy.html", 2);
    row("chkThanks", "QCheckBox", {68, 121, 20, 20}, "", 2);
    // Both controls start disabled, which matches the unchecked chkThanks that windowItself
    // asserts.
    row("lblThanks", "QLabel", {81, 121, 81, 20}, "Thanks URL:", 2, false);
    row("txtThanksURL", "QLineEdit", {165, 121, 396, 22}, "http://example.com/thanks.html", 2, false);
    row("StaticText43", "QLabel", {96, 149, 527, 20}, QString(121, QLatin1Char('_')), 2);
    row("RadioButton2", "QRadioButton", {31, 170, 20, 20}, "", 2);
    // GroupBox3 is disabled, yet its children below are expected enabled. The enabled column
    // compares isEnabledTo(parent), which ignores the parent's own state.
    row("GroupBox3", "QGroupBox", {50, 170, 613, 235}, "", 2, false);
    row("StaticText46", "QLabel", {56, 215, 64, 20}, "Wording:", 2);
    row("txtChoiceWording", "QLineEdit", {126, 215, 273, 22}, "I am most interested in:", 2);
    row("StaticText21", "QLabel", {432, 215, 64, 20}, "Display:", 2);
    row("popChoiceFormat", "QComboBox", {508, 215, 124, 20}, "Drop-down List", 2);
    row("StaticText41", "QLabel", {118, 260, 87, 19}, "Display Text", 2);
    row("StaticText45", "QLabel", {319, 260, 101, 19}, "Page URL", 2);
    row("StaticText20", "QLabel", {508, 260, 109, 19}, "AR Email Address", 2);
    // There is one top per row of choice fields. For n = 3 the top is 326, and the rows are tagged
    // txtDisplay3, txtChoice3 and txtChoiceAR3, each sharing that top.
    const int tops[] = {276, 301, 326, 350, 375};
    for (int n = 1; n <= 5; ++n) {
        const int top = tops[n - 1];
        row(qPrintable(QStringLiteral("txtDisplay%1").arg(n)), "QLineEdit", {56, top, 214, 20}, "", 2);
        row(qPrintable(QStringLiteral("txtChoice%1").arg(n)), "QLineEdit", {282, top, 176, 20}, "", 2);
        row(qPrintable(QStringLiteral("txtChoiceAR%1").arg(n)), "QLineEdit", {470, top, 184, 20}, "", 2);
    }
    // Page 3
    row("StaticText32", "QLabel", {31, 21, 53, 20}, "Step 3:", 3);
    row("StaticText34", "QLabel", {96, 26, 523, 35}, any, 3);
    row("StaticText14", "QLabel", {65, 71, 56, 20}, "Headline:", 3);
    row("txtHeadline", "QPlainTextEdit", {133, 71, 307, 70}, "", 3);
    row("StaticText40", "QLabel", {468, 71, 99, 20}, "HTML Template:", 3);
    row("popTemplate", "QComboBox", {475, 93, 179, 20}, any, 3);
    row("lblUserTemplate", "QLabel", {475, 114, 179, 20}, "", 3);
    row("StaticText17", "QLabel", {475, 145, 38, 20}, "Audio:", 3);
    row("popAudio", "QComboBox", {475, 164, 179, 18}, "No audio", 3);
    row("StaticText15", "QLabel", {72, 146, 49, 20}, "Body:", 3);
    row("txtBody", "QPlainTextEdit", {133, 146, 307, 70}, "", 3);
    row("StaticText48", "QLabel", {72, 221, 49, 20}, "Bullets:", 3);
    row("lstBullets", "QListWidget", {133, 221, 307, 70}, any, 3);
    row("cmdAdd", "QPushButton", {440, 221, 24, 22}, "+", 3);
    row("cmdDelete", "QPushButton", {440, 242, 24, 22}, "-", 3);
    row("StaticText12", "QLabel", {24, 296, 97, 20}, "Opt-In Message:", 3);
    row("txtOptin", "QPlainTextEdit", {133, 296, 307, 48}, "Join the email list to get your free information.", 3);
    row("StaticText13", "QLabel", {472, 298, 91, 20}, "Submit Button:", 3);
    row("txtSubmit", "QLineEdit", {475, 320, 169, 22}, "Send me the info now!", 3);
    row("StaticText16", "QLabel", {51, 350, 70, 20}, "Testimonial:", 3);
    row("txtTestimonial", "QPlainTextEdit", {133, 350, 307, 53}, "", 3);
    row("lblPrivacyURL", "QLabel", {475, 192, 179, 20}, "Privacy policy URL:", 3);
    row("lblCopyTo", "QLabel", {382, 316, 142, 20}, "Copy each sign-up to:", 1);
    row("txtCopyTo", "QLineEdit", {526, 314, 137, 22}, "", 1);
    row("txtPrivacyURL", "QLineEdit", {475, 212, 179, 22}, "", 3);
    row("lblPrivacyNote", "QLabel", {475, 238, 179, 54}, any, 3);
    // Page 4
    row("StaticText35", "QLabel", {31, 21, 53, 20}, "Step 4:", 4);
    row("StaticText36", "QLabel", {96, 26, 523, 53}, any, 4);
    row("cmdStatistics", "QPushButton", {259, 67, 117, 20}, "Page Statistics...", 4);
    row("PushButton2", "QPushButton", {381, 67, 117, 20}, "Generate Code", 4);
    row("lblPath", "QLabel", {85, 94, 546, 14}, "", 4);
    // GroupBox1 starts hidden. pagePictures shows it to take the picture of page 4 after a
    // generation.
    row("GroupBox1", "QGroupBox", {60, 115, 594, 290}, "", 4, true, false);
    row("PushButton1", "QPushButton", {79, 129, 143, 20}, "Preview Opt-In Page", 4);
    row("StaticText44", "QLabel", {250, 122, 392, 34},
        "The opt-in page will not work until you upload it to your server.\nThis is a *view* only.", 4);
    row("txtNotes", "QPlainTextEdit", {71, 167, 572, 192}, "", 4);
    row("cmdInsertCode", "QPushButton", {79, 371, 143, 20}, "Insert Code...", 4);
    row("StaticText19", "QLabel", {234, 368, 392, 34}, any, 4);
}

void TestMainWindow::controlsOfTheLayout()
{
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);

    // The control's name comes from the current row's data tag, so the table needs no separate
    // name column.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // A null result means no control has this name, and the name is printed with the failure.
    QWidget* control = window().control(name);
    QVERIFY2(control, qPrintable(name));
    // Comparing objectName catches a lookup that returns a widget other than the one the row
    // names.
    QCOMPARE(control->objectName(), name);
    // inherits matches by meta-object class name and accepts subclasses, so a row of kind QLabel
    // also passes for a class derived from QLabel.
    QVERIFY(control->inherits(qPrintable(kind)));

    const QWidget* content = window().centralWidget();
    // Mapping the top-left corner to the central widget makes nesting irrelevant. A line edit
    // inside GroupBox2 on page 2 is still compared in the window coordinates the table uses.
    QCOMPARE(QRect(control->mapTo(content, QPoint(0, 0)), control->size()), place);

    // isAncestorOf accepts any depth, so controls inside group boxes count as being on their page.
    // Controls outside the panel must be direct children of the central widget.
    if (page >= 0) {
        QWidget* pageWidget = window().pnlMain->widget(page);
        QVERIFY(pageWidget->isAncestorOf(control));
    } else {
        QCOMPARE(control->parentWidget(), content);
    }

    // Buttons, check boxes and radio buttons are all read through QAbstractButton. Frames, group
    // boxes, lists and the stacked widget leave shown empty, so their rows must use "" or "*".
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(control))
        shown = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        shown = e->text();
    else if (auto* t = qobject_cast<QPlainTextEdit*>(control))
        shown = t->toPlainText();
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        shown = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(control))
        shown = c->currentText();
    if (text != QLatin1String("*"))
        QCOMPARE(shown, text);

    // isEnabledTo(parent) reports only the control's own enabled flag, independent of whether any
    // ancestor is disabled.
    QCOMPARE(control->isEnabledTo(control->parentWidget()), enabled);
    // isHidden is true only for a widget hidden explicitly, so the test works whether or not the
    // window is on screen.
    QCOMPARE(!control->isHidden(), visible);
}

// Checks the window-wide state right after opening: title, content size, white background, five
// pages on the first one, default choices, the idle RSS timer and fixed texts.
void TestMainWindow::windowItself()
{
    QCOMPARE(window().windowTitle(), QStringLiteral("Tandeo"));
    QCOMPARE(window().centralWidget()->size(), QSize(712, 487));
    QCOMPARE(window().centralWidget()->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(window().pnlMain->count(), 5);
    QCOMPARE(window().pnlMain->currentIndex(), 0);
    QVERIFY(window().RadioButton1->isChecked());
    QVERIFY(!window().RadioButton2->isChecked());
    QVERIFY(!window().chkThanks->isChecked());
    QVERIFY(window().PushButton2->isDefault());
    // The timer is expected to be stopped, with a 5000 ms interval ready for when it starts.
    QVERIFY(!window().RSSTimer->isActive());
    QCOMPARE(window().RSSTimer->interval(), 5000);
    QCOMPARE(window().popAudio->count(), 3);
    // Index 2 is the third of the three audio choices counted just above.
    QCOMPARE(window().popAudio->itemText(2), QStringLiteral("Audio - autostart"));
    QCOMPARE(window().popChoiceFormat->itemText(1), QStringLiteral("Radio-button List"));
    QVERIFY(!window().Canvas1->pixmap().isNull());
    // Two line breaks mean the text spans three lines.
    QCOMPARE(window().StaticText2->text().count(QLatin1Char('\n')), 2);
    QCOMPARE(window().txtDomain->toolTip(),
             QStringLiteral("Do not include http:// or www -- this is just the domain name itself of "
                            "the web server where this code will reside."));
    QCOMPARE(window().chkThanks->toolTip(),
             QStringLiteral("Check this only if you want to specify a different \"thanks for signing "
                            "up\" page than the sales letter."));
}

// Walks the wizard forward to the end and back to the start, checking the Next and Prev states at
// each end and that no setting changed.
void TestMainWindow::navigation()
{
    wndMain& w = window();
    // Waiting for exposure lets the simulated clicks reach widgets that are actually shown.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Four clicks move the panel through pages 1 to 4, and Prev becomes enabled from the first
    // one.
    for (int page = 1; page <= 4; ++page) {
        QVERIFY(w.cmdNext->isEnabled());
        QTest::mouseClick(w.cmdNext, Qt::LeftButton);
        QCOMPARE(w.pnlMain->currentIndex(), page);
        QVERIFY(w.cmdPrev->isEnabled());
    }
    QVERIFY(!w.cmdNext->isEnabled());
    QCOMPARE(w.StaticText35->text(), QStringLiteral("Step 4:"));

    QTest::mouseClick(w.cmdPrev, Qt::LeftButton);
    QCOMPARE(w.pnlMain->currentIndex(), 3);
    QVERIFY(w.cmdNext->isEnabled());
    // Three more clicks take the panel from page 3 down to page 0. The loop variable only counts
    // those clicks.
    for (int page = 2; page >= 0; --page)
        QTest::mouseClick(w.cmdPrev, Qt::LeftButton);
    QCOMPARE(w.pnlMain->currentIndex(), 0);
    QVERIFY(!w.cmdPrev->isEnabled());
    QVERIFY(w.cmdNext->isEnabled());
    // Moving between pages never touches a setting.
    QVERIFY(!m_started->app.isDirty);
}

// Each tag names one way the pages can first be needed, and the trigger column selects that branch
// in the test.
void TestMainWindow::pagesBuiltWhenFirstNeeded_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Next >>") << "next";
    QTest::newRow("Return on the first page") << "return";
    QTest::newRow("a project saved before any page shows") << "save";
    QTest::newRow("a new project") << "new";
    QTest::newRow("Download Sign-ups") << "download";
}

// The window opens on its first page with only what that page shows; the other pages come
// the moment they are needed, whole: their controls, the template menu, the Tab order.
void TestMainWindow::pagesBuiltWhenFirstNeeded()
{
    QFETCH(QString, trigger);
    // Drops the app that init made before creating the replacement, so the two never exist at the
    // same time.
    m_started.reset();
    m_started = std::make_unique<StartedApp>(QString(), StartedApp::Pages::WhenNeeded);
    App& app = m_started->app;
    wndMain& w = window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Before any trigger, neither the page flag nor a child named txtProductName exists.
    QVERIFY(!w.hasPages());
    QVERIFY(!w.findChild<QLineEdit*>(QStringLiteral("txtProductName")));
    // The controls below the pages have their names from the start.
    QCOMPARE(w.cmdNext->accessibleName(), QStringLiteral("Next Step"));
    QCOMPARE(w.cmdPrev->accessibleName(), QStringLiteral("Previous Step"));

    if (trigger == QLatin1String("next")) {
        QTest::mouseClick(w.cmdNext, Qt::LeftButton);
    } else if (trigger == QLatin1String("return")) {
        // Return is sent to the window while Next has focus, which is the route a keyboard user
        // takes.
        w.cmdNext->setFocus();
        QTest::keyClick(&w, Qt::Key_Return);
    } else if (trigger == QLatin1String("save")) {
        // Saving the settings must build the pages first, because the product name's default text
        // has to reach the repository under its control's name.
        app.AddConfigItems();
        const auto item = w.XMLPrefs1.repository.find(QStringLiteral("txtProductName"));
        QVERIFY(item != w.XMLPrefs1.repository.end());
        QVERIFY2(item->second.contains(QStringLiteral("New Blue Widgets")),
                 qPrintable(item->second));
    } else if (trigger == QLatin1String("new")) {
        app.NewConfig();
    } else {
        // The download action opens a dialog as a child of the window. Rejecting it closes the
        // dialog so the test can go on.
        w.DownloadSignups_Action();
        auto* dialog = w.findChild<QDialog*>();
        QVERIFY(dialog);
        dialog->reject();
    }
    // For every trigger, the pages now exist, and the member pointer is the same widget found by
    // name.
    QVERIFY(w.hasPages());
    QVERIFY(w.txtProductName);
    QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtProductName")), w.txtProductName);
    // The template menu is filled as the window's opening fills it, and filling it is no
    // change of the user's.
    QVERIFY2(w.popTemplate->count() > 1, qPrintable(w.popTemplate->itemText(0)));
    QCOMPARE(w.popTemplate->currentIndex(), 0);
    QVERIFY(!app.isDirty);
    // Only Next and Return move to page 1. The other triggers build the pages and stay on page 0,
    // so the checks below do not apply to them.
    if (trigger != QLatin1String("next") && trigger != QLatin1String("return"))
        return;
    QCOMPARE(w.pnlMain->currentIndex(), 1);
    QVERIFY(w.txtProductName->isVisible());
    QVERIFY(w.StaticText1->isVisible());
    QCOMPARE(w.txtProductName->accessibleName(), QStringLiteral("Product Name"));
    // Tab goes down the page, then on to the buttons below it.
    w.txtARAddress->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.txtCopyTo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.cmdPrev);
    // Typing on a built page is a change like any other.
    QTest::keyClicks(w.txtProductName, QStringLiteral("x"));
    QVERIFY(app.isDirty);
}

// Saves a picture of every page into the test output folder as page0.png to page4.png, plus one of
// page 4 with its results group shown.
void TestMainWindow::pagePictures()
{
    wndMain& w = window();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString folder = testOutputFolder();
    for (int page = 0; page < w.pnlMain->count(); ++page) {
        w.pnlMain->setCurrentIndex(page);
        // grab renders the window as it is now, so changing the current index first puts the
        // chosen page in the picture.
        const QImage picture = w.grab().toImage();
        QVERIFY(!picture.isNull());
        const QString file = QStringLiteral("%1/page%2.png").arg(folder).arg(page);
        QVERIFY(picture.save(file));
    }
    // Page 4 once more with its results group shown, as after a generation.
    w.GroupBox1->show();
    QVERIFY(w.grab().toImage().save(folder + QStringLiteral("/page4-generated.png")));
}

TANDEO_TEST_MAIN(TestMainWindow)
#include "tst_wndmain.moc"
