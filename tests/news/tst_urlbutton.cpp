// The link control under real mouse events: opening the link, the press colours, dragging the
// URL out, the press-and-hold menu, copying, fitting to the caption and hit-testing.

#include "apptest.h"
#include "scripteddesktop.h"

#include "news/urlbutton.h"

#include <QAction>
#include <QClipboard>
#include <QDrag>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

namespace {

// A menu that counts how often it was shown instead of popping up.
class WatchedMenu : public URLButtonCM {
public:
    int shows = 0;
    QPoint shownAt;

    // Chooses a row the way a user would, through its action.
    void choose(const QString& rowText)
    {
        for (QAction* row : actions())
            if (row->text() == rowText)
                row->trigger();
    }

protected:
    void popUpAt(const QPoint& globalPosition) override
    {
        ++shows;
        shownAt = globalPosition;
    }
};

// A link whose drags are recorded instead of run.
class WatchedButton : public URLButton {
public:
    using URLButton::URLButton;
    QStringList drags;
    bool grantDrags = true;

protected:
    bool startDrag(const QString& text) override
    {
        if (grantDrags)
            drags << text;
        return grantDrags;
    }
};

// A place that takes any drop and keeps what it was given.
class DropTarget : public QWidget {
public:
    explicit DropTarget(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
    int drops = 0;
    QString text;
    QList<QUrl> urls;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        text = event->mimeData()->text();
        urls = event->mimeData()->urls();
        event->acceptProposedAction();
    }
};

// A real link in a window of its own, driven through the window as the platform drives it,
// so that a drag runs Qt's own drag loop.
struct RealLinkWindow {
    QWidget host;
    URLButton* link = nullptr;
    DropTarget* target = nullptr;

    // Qt's offscreen platform runs no drag loop: a drag there ends at once, dropped nowhere.
    static bool platformDrags() { return QGuiApplication::platformName() != "offscreen"; }

    RealLinkWindow()
    {
        host.resize(500, 160);
        link = new URLButton(QStringLiteral("Half price this week"), &host);
        link->setGeometry(50, 40, 300, 20);
        link->UseMyTextStyles = true;
        link->Opening();
        target = new DropTarget(&host);
        target->setGeometry(50, 100, 300, 40);
        host.show();
    }
    QWindow* window() { return host.windowHandle(); }
    QPoint linkCentre() const { return link->geometry().center(); }
    QPoint outside() const { return {link->geometry().center().x(), 80}; }
    QPoint onTarget() const { return target->geometry().center(); }

    // Presses on the link and moves out of it, which starts the drag; `whileDragging` runs
    // inside the drag's own loop and must end it with a release. Returns once the drag is
    // over. A drag that is never ended is cancelled after a while, failing the test instead
    // of hanging it.
    template <class F> void dragOut(F whileDragging)
    {

        QTest::mousePress(window(), Qt::LeftButton, {}, linkCentre());
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QDrag::cancel(); });
        guard.start(30000);
        // The drag's loop is running once the control says the drag started.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!link->DragWasStarted())
                return;
            poll.stop();
            whileDragging();
        });
        poll.start(10);
        QTest::mouseMove(window(), outside());
        poll.stop();
        if (platformDrags())
            QVERIFY2(guard.isActive(), "the drag had to be cancelled");
    }
};

const QString kDealUrl = QStringLiteral("https://deals.example.com/offer?id=7");
const QString kAddress = QStringLiteral("sales@example.com");

QFont arial11()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setUnderline(true);
    return f;
}

} // namespace

class TestURLButton : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opening_data();
    void opening();
    void clickOpensOnce_data();
    void clickOpensOnce();
    void pressOutAndBackIn();
    void pressOutAndBackInWhereNoDragRuns();
    void edgesOfTheControl_data();
    void edgesOfTheControl();
    void holdShowsMenu();
    void shortPressShowsNoMenu();
    void noMenuAfterDrag();
    void refusedDrag();
    void contextualClick();
    void withoutMenuOrTimer();
    void menuRows();
    void setCaptionKeepsAlignedEdge_data();
    void setCaptionKeepsAlignedEdge();
    void setJustificationAlone();
    void pointInButton_data();
    void pointInButton();

    void realDragCarriesTheLink_data();
    void realDragCarriesTheLink();
    void dragOfTheRealControl_data();
    void dragOfTheRealControl();
    void realDragBackInOpens();
    void keys_data();
    void keys();
    void focusFrame();
    void menuActsOnTheLinkItWasOpenedOn();
    void refusedLinkCopiesNothing();
    void doubleClickOpensOnce();

private:
    // Starts a press in the middle of the link.
    void press(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(m_link, button, {}, m_link->rect().center());
    }
    void moveTo(QPoint at) { QTest::mouseMove(m_link, at); }
    void release(QPoint at) { QTest::mouseRelease(m_link, Qt::LeftButton, {}, at); }

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<QWidget> m_host;
    WatchedButton* m_link = nullptr;
    WatchedMenu* m_menu = nullptr;
};

void TestURLButton::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_host = std::make_unique<QWidget>();
    m_host->resize(500, 120);
    m_link = new WatchedButton(QStringLiteral("Half price this week"), m_host.get());
    m_link->setGeometry(50, 40, 300, 20);
    m_link->setFont(arial11());
    m_link->UseMyTextStyles = true;
    m_link->SetURL(kDealUrl, false);
    m_link->Opening();
    m_menu = new WatchedMenu;
    m_link->SetContextualMenu(m_menu);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestURLButton::cleanup()
{
    m_host.reset();
    m_desktop.reset();
}

void TestURLButton::opening_data()
{
    QTest::addColumn<bool>("useMyTextStyles");
    QTest::newRow("own style") << true;
    QTest::newRow("link style") << false;
}

void TestURLButton::opening()
{
    QFETCH(bool, useMyTextStyles);
    QWidget host;
    URLButton link(QStringLiteral("A headline"), &host);
    link.setGeometry(10, 10, 640, 20);
    QFont layoutFont(QStringLiteral("Courier New"));
    layoutFont.setPixelSize(17);
    layoutFont.setUnderline(false);
    link.setFont(layoutFont);
    link.UseMyTextStyles = useMyTextStyles;
    QSignalSpy opened(&link, &URLButton::Open);

    link.Opening();

    QCOMPARE(opened.count(), 1);
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link.TextColour(), QColor(0, 0, 255));
    QVERIFY(link.pCM);
    QVERIFY(link.pClickTimer);
    QVERIFY(!link.pInControl);
    QVERIFY(!link.pDragStarted);
    if (useMyTextStyles) {
        QCOMPARE(link.font().family(), layoutFont.family());
        QCOMPARE(link.font().pixelSize(), 17);
        QVERIFY(!link.font().underline());
    } else {
        const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
        QCOMPARE(link.font().family(), small.family());
        if (small.pixelSize() > 0)
            QCOMPARE(link.font().pixelSize(), small.pixelSize());
        else
            QCOMPARE(link.font().pointSizeF(), small.pointSizeF());
        QVERIFY(link.font().underline());
    }
    // Fitted to its caption, measured in its own font.
    QFont measuring(link.font().family());
    if (link.font().pixelSize() > 0)
        measuring.setPixelSize(link.font().pixelSize());
    else
        measuring.setPointSizeF(link.font().pointSizeF());
    measuring.setUnderline(link.font().underline());
    const QFontMetrics metrics(measuring);
    QCOMPARE(link.geometry(),
             QRect(10, 10, metrics.horizontalAdvance(link.text()) + 4, metrics.height()));

    link.Closing();
    QVERIFY(!link.pCM);
    QVERIFY(!link.pClickTimer);
}

void TestURLButton::clickOpensOnce_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isMailto");
    QTest::addColumn<QString>("opened");
    QTest::newRow("web") << kDealUrl << false << kDealUrl;
    QTest::newRow("mail") << kAddress << true << QStringLiteral("mailto:") + kAddress;
    QTest::newRow("empty") << QString() << false << QString();
}

void TestURLButton::clickOpensOnce()
{
    QFETCH(QString, url);
    QFETCH(bool, isMailto);
    QFETCH(QString, opened);
    m_link->SetURL(url, isMailto);

    press();
    QCOMPARE(m_link->TextColour(), QColor(255, 0, 0));
    QVERIFY(m_link->pInControl);
    release(m_link->rect().center());

    QCOMPARE(m_desktop->openedUrls, QStringList{opened});
    QCOMPARE(m_link->TextColour(), QColor(0, 0, 255));
    QVERIFY(!m_link->pInControl);
    QVERIFY(m_link->drags.isEmpty());
}

// Where the desktop runs no drag (it returns at once, the button still held), the press goes
// on: the caption follows the pointer out and back in, and a release inside opens the link.
void TestURLButton::pressOutAndBackInWhereNoDragRuns()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("a real drag runs on this platform (see realDragBackInOpens)");
    URLButton link(QStringLiteral("Half price this week"), m_host.get());
    link.setGeometry(50, 70, 300, 20);
    link.SetURL(kDealUrl, false);
    link.Opening();
    link.show();
    const QPoint inside = link.rect().center();
    const QPoint outside(link.width() + 20, inside.y());
    QTest::mousePress(&link, Qt::LeftButton, {}, inside);
    QCOMPARE(link.TextColour(), QColor(255, 0, 0));
    for (int round = 0; round < 2; ++round) {
        QTest::mouseMove(&link, outside);
        QCOMPARE(link.TextColour(), QColor(0, 0, 255));
        QTest::mouseMove(&link, inside);
        QCOMPARE(link.TextColour(), QColor(255, 0, 0));
    }
    QTest::mouseRelease(&link, Qt::LeftButton, {}, inside);
    QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});
    QCOMPARE(link.TextColour(), QColor(0, 0, 255));
}

void TestURLButton::pressOutAndBackIn()
{
    const QPoint inside = m_link->rect().center();
    press();
    moveTo({m_link->width() + 20, inside.y()});
    QCOMPARE(m_link->TextColour(), QColor(0, 0, 255));
    QVERIFY(!m_link->pInControl);
    QVERIFY(m_link->DragWasStarted());
    QCOMPARE(m_link->drags, QStringList{kDealUrl});

    moveTo(inside);
    QCOMPARE(m_link->TextColour(), QColor(255, 0, 0));
    QVERIFY(m_link->pInControl);
    QCOMPARE(m_link->drags.count(), 1); // moves inside drag nothing

    release(inside);
    QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});
    QVERIFY(!m_link->DragWasStarted());
    QCOMPARE(m_link->TextColour(), QColor(0, 0, 255));

    // Released outside, nothing opens.
    m_desktop->openedUrls.clear();
    press();
    moveTo({inside.x(), -3});
    release({inside.x(), -3});
    QVERIFY(m_desktop->openedUrls.isEmpty());
}

void TestURLButton::edgesOfTheControl_data()
{
    QTest::addColumn<QPoint>("offset"); // from the bottom-right corner (Width, Height)
    QTest::addColumn<QPoint>("fromTopLeft");
    QTest::addColumn<bool>("inside");
    // Exactly on the right or bottom edge still counts as inside.
    QTest::newRow("x = Width") << QPoint(0, -5) << QPoint() << true;
    QTest::newRow("x = Width + 1") << QPoint(1, -5) << QPoint() << false;
    QTest::newRow("y = Height") << QPoint(-5, 0) << QPoint() << true;
    QTest::newRow("y = Height + 1") << QPoint(-5, 1) << QPoint() << false;
    QTest::newRow("x = 0") << QPoint() << QPoint(0, 5) << true;
    QTest::newRow("x = -1") << QPoint() << QPoint(-1, 5) << false;
    QTest::newRow("y = -1") << QPoint() << QPoint(5, -1) << false;
}

void TestURLButton::edgesOfTheControl()
{
    QFETCH(QPoint, offset);
    QFETCH(QPoint, fromTopLeft);
    QFETCH(bool, inside);
    const QPoint at =
        fromTopLeft.isNull() ? QPoint(m_link->width(), m_link->height()) + offset : fromTopLeft;
    m_link->SetURL(kAddress, true);

    press();
    moveTo(at);
    QCOMPARE(m_link->pInControl, inside);
    QCOMPARE(m_link->TextColour(), inside ? QColor(255, 0, 0) : QColor(0, 0, 255));
    QCOMPARE(m_link->drags,
             inside ? QStringList() : QStringList{QStringLiteral("mailto:") + kAddress});
    release(at);
    QCOMPARE(m_desktop->openedUrls.count(), inside ? 1 : 0);
}

void TestURLButton::holdShowsMenu()
{
    press();
    QCOMPARE(m_link->pClickTimer->interval(), 1000);
    QVERIFY(m_link->pClickTimer->isSingleShot());
    // The hold timer may fire late on a busy machine, never early.
    QTRY_COMPARE_WITH_TIMEOUT(m_menu->shows, 1, 5000);
    QCOMPARE(m_menu->buttonClicked, m_link);
    QVERIFY(!m_link->pInControl);
    QCOMPARE(m_link->TextColour(), QColor(0, 0, 255));

    // The menu ended the press: moving and releasing inside neither drags nor opens.
    moveTo({m_link->width() + 5, 2});
    moveTo(m_link->rect().center());
    release(m_link->rect().center());
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QVERIFY(m_link->drags.isEmpty());
    QVERIFY(!m_link->pClickTimer->isActive()); // once per press: nothing left to fire
    QCOMPARE(m_menu->shows, 1);
}

void TestURLButton::shortPressShowsNoMenu()
{
    QSignalSpy held(m_link->pClickTimer, &QTimer::timeout);
    press();
    QVERIFY(m_link->pClickTimer->isActive());
    release(m_link->rect().center());
    // The release stopped the hold timer before it could fire: it never will now.
    QVERIFY(!m_link->pClickTimer->isActive());
    QCoreApplication::processEvents();
    QCOMPARE(held.count(), 0);
    QCOMPARE(m_menu->shows, 0);
    QCOMPARE(m_desktop->openedUrls.count(), 1);
}

void TestURLButton::noMenuAfterDrag()
{
    press();
    moveTo({-10, 5});
    moveTo(m_link->rect().center()); // back in: the drag started in this press all the same
    // The hold timer fires late on a busy machine, never early; it found the drag and
    // showed nothing.
    QSignalSpy held(m_link->pClickTimer, &QTimer::timeout);
    QVERIFY(held.wait(10000));
    QCOMPARE(m_menu->shows, 0);
    QCOMPARE(m_link->TextColour(), QColor(255, 0, 0));
    release(m_link->rect().center());
    QCOMPARE(m_desktop->openedUrls.count(), 1);

    // The next press starts afresh and may show the menu again.
    press();
    // The hold timer may fire late on a busy machine, never early.
    QTRY_COMPARE_WITH_TIMEOUT(m_menu->shows, 1, 5000);
    release(m_link->rect().center());
}

void TestURLButton::refusedDrag()
{
    m_link->grantDrags = false;
    press();
    moveTo({m_link->width() + 3, 3});
    QVERIFY(!m_link->DragWasStarted());
    // The hold timer may fire late on a busy machine, never early.
    QTRY_COMPARE_WITH_TIMEOUT(m_menu->shows, 1, 5000); // no drag began, so the hold still offers the menu
    release({m_link->width() + 3, 3});
}

void TestURLButton::contextualClick()
{
    press(Qt::RightButton);
    QCOMPARE(m_menu->shows, 1);
    QVERIFY(!m_link->pInControl);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    QVERIFY(m_desktop->openedUrls.isEmpty());
}

void TestURLButton::withoutMenuOrTimer()
{
    // Without a menu a contextual click is an ordinary press.
    m_link->SetContextualMenu(nullptr);
    QVERIFY(!m_link->pCM);
    press(Qt::RightButton);
    QCOMPARE(m_link->TextColour(), QColor(255, 0, 0));
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});

    // After closing, presses still open the link; with no hold timer left, a hold has
    // nothing that could show a menu.
    m_link->Closing();
    QVERIFY(!m_link->pClickTimer);
    QVERIFY(!m_link->findChild<URLButtonTimer*>());
    press();
    release(m_link->rect().center());
    QCOMPARE(m_desktop->openedUrls.count(), 2);
}

void TestURLButton::menuRows()
{
    QStringList rows;
    for (QAction* row : m_menu->actions())
        rows << row->text();
    QCOMPARE(rows, (QStringList{QStringLiteral("Open this URL"),
                                QStringLiteral("Copy URL to clipboard")}));

    m_link->SetURL(kAddress, true);
    press(Qt::RightButton);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());

    QGuiApplication::clipboard()->clear();
    m_menu->choose(QStringLiteral("Copy URL to clipboard"));
    QCOMPARE(QGuiApplication::clipboard()->text(), kAddress); // the bare address
    m_menu->choose(QStringLiteral("Open this URL"));
    QCOMPARE(m_desktop->openedUrls, QStringList{QStringLiteral("mailto:") + kAddress});

    // Rows are recognised whatever their case; other texts do nothing.
    m_menu->Action(QStringLiteral("OPEN THIS URL"));
    m_menu->Action(QStringLiteral("Open"));
    QCOMPARE(m_desktop->openedUrls.count(), 2);

    // A menu that no control opened does nothing.
    WatchedMenu stray;
    stray.choose(QStringLiteral("Open this URL"));
    QCOMPARE(m_desktop->openedUrls.count(), 2);
}

void TestURLButton::setCaptionKeepsAlignedEdge_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("caption");
    const QString longer = QStringLiteral("A much longer headline about this week's best deal");
    const QString shorter = QStringLiteral("Short");
    QTest::newRow("left, longer") << 0 << longer;
    QTest::newRow("centre, longer") << 1 << longer;
    QTest::newRow("right, longer") << 2 << longer;
    QTest::newRow("centre, shorter") << 1 << shorter;
    QTest::newRow("right, shorter") << 2 << shorter;
}

void TestURLButton::setCaptionKeepsAlignedEdge()
{
    QFETCH(int, alignment);
    QFETCH(QString, caption);
    m_link->SetJustification(alignment);
    const QRect before = m_link->geometry();

    m_link->SetCaption(caption);

    const QRect after = m_link->geometry();
    QCOMPARE(m_link->text(), caption);
    QCOMPARE(after.width(), QFontMetrics(arial11()).horizontalAdvance(caption) + 4);
    QCOMPARE(after.y(), before.y());
    switch (alignment) {
    case 0:
        QCOMPARE(after.x(), before.x());
        break;
    case 1:
        QVERIFY2(qAbs((after.x() * 2 + after.width()) - (before.x() * 2 + before.width())) <= 1,
                 qPrintable(QStringLiteral("centre moved from %1 to %2")
                                .arg(before.center().x())
                                .arg(after.center().x())));
        break;
    case 2:
        QCOMPARE(after.x() + after.width(), before.x() + before.width());
        break;
    }
}

void TestURLButton::setJustificationAlone()
{
    const QRect before = m_link->geometry();
    m_link->SetJustification(2);
    QCOMPARE(m_link->Justification(), 2);
    QCOMPARE(m_link->geometry(), before);
    QVERIFY(m_link->alignment() & Qt::AlignRight);

    // Setting the caption directly on the label leaves its size alone too.
    m_link->setText(QStringLiteral("A caption set straight on the label, much longer than before"));
    QCOMPARE(m_link->geometry(), before);

    // The next font change fits it, keeping the right edge.
    m_link->SetTextSize(14);
    QCOMPARE(m_link->font().pixelSize(), 14);
    QVERIFY(m_link->width() > before.width());
    QCOMPARE(m_link->x() + m_link->width(), before.x() + before.width());
}

void TestURLButton::pointInButton_data()
{
    // The link sits at 50, 40 in its window; its size comes from its caption.
    QTest::addColumn<QPoint>("fromTopLeft"); // -1 in a coordinate stands for Width or Height
    QTest::addColumn<bool>("inside");
    QTest::newRow("on the left edge") << QPoint(0, 5) << false;
    QTest::newRow("just right of the left edge") << QPoint(1, 5) << true;
    QTest::newRow("on the top edge") << QPoint(5, 0) << false;
    QTest::newRow("just below the top edge") << QPoint(5, 1) << true;
    QTest::newRow("on the right edge") << QPoint(-1, 5) << false;
    QTest::newRow("on the bottom edge") << QPoint(5, -1) << false;
    QTest::newRow("middle") << QPoint(20, 6) << true;
}

void TestURLButton::pointInButton()
{
    QFETCH(QPoint, fromTopLeft);
    QFETCH(bool, inside);
    const QRect r = m_link->geometry();
    QCOMPARE(r.topLeft(), QPoint(50, 40));
    const int x = fromTopLeft.x() < 0 ? r.width() : fromTopLeft.x();
    const int y = fromTopLeft.y() < 0 ? r.height() : fromTopLeft.y();
    QCOMPARE(m_link->PointInButton(r.x() + x, r.y() + y), inside);
}

void TestURLButton::realDragCarriesTheLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isMailto");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("dropped");
    QTest::newRow("web") << kDealUrl << false << kDealUrl << QUrl(kDealUrl);
    QTest::newRow("mail") << kAddress << true << QStringLiteral("mailto:") + kAddress
                          << QUrl(QStringLiteral("mailto:") + kAddress);
}

void TestURLButton::realDragCarriesTheLink()
{
    QFETCH(QString, url);
    QFETCH(bool, isMailto);
    QFETCH(QString, text);
    QFETCH(QUrl, dropped);
    if (!RealLinkWindow::platformDrags())
        QSKIP("the offscreen platform runs no drag loop; the run on a virtual X display drags");
    RealLinkWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.host));
    w.link->SetURL(url, isMailto);

    bool draggedOut = false;
    w.dragOut([&] {
        draggedOut = w.link->DragWasStarted();
        QTest::mouseMove(w.window(), w.onTarget());
        QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.onTarget());
    });

    QVERIFY(draggedOut);
    QCOMPARE(w.target->drops, 1);
    QCOMPARE(w.target->text, text);
    QCOMPARE(w.target->urls, QList<QUrl>{dropped});
    // The drop ended the press: nothing opened, the caption is idle, the next press starts
    // afresh.
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QVERIFY(!w.link->pInControl);
    QVERIFY(!w.link->DragWasStarted());
    QVERIFY(!w.link->pClickTimer->isActive());
    QCOMPARE(w.link->TextColour(), QColor(0, 0, 255));
}

void TestURLButton::dragOfTheRealControl_data()
{
    realDragCarriesTheLink_data();
}

void TestURLButton::dragOfTheRealControl()
{
    // The drag the control itself makes, whether or not the platform can carry it out.
    QFETCH(QString, url);
    QFETCH(bool, isMailto);
    QFETCH(QString, text);
    QFETCH(QUrl, dropped);
    RealLinkWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.host));
    w.link->SetURL(url, isMailto);
    // Qt deletes the drag object once the drag is over, whether or not it could carry it
    // out; what it holds is read just before that.
    struct DragCatcher : QObject {
        int drags = 0;
        QObject* source = nullptr;
        Qt::DropActions actions;
        QString text;
        QList<QUrl> urls;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::ChildAdded) // still being made: watch it
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            if (event->type() == QEvent::DeferredDelete) {
                if (auto* drag = qobject_cast<QDrag*>(watched); drag && drag->mimeData()) {
                    ++drags;
                    source = drag->source();
                    actions = drag->supportedActions();
                    text = drag->mimeData()->text();
                    urls = drag->mimeData()->urls();
                }
            }
            return QObject::eventFilter(watched, event);
        }
    } catcher;
    w.link->installEventFilter(&catcher);

    w.dragOut([&] {
        QTest::mouseMove(w.window(), w.onTarget());
        QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.onTarget());
    });
    if (!RealLinkWindow::platformDrags())
        QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.onTarget());

    QTRY_COMPARE(catcher.drags, 1);
    QCOMPARE(catcher.source, w.link);
    QCOMPARE(catcher.text, text);
    QCOMPARE(catcher.urls, QList<QUrl>{dropped});
    QCOMPARE(catcher.actions, Qt::CopyAction | Qt::LinkAction);
    // However the drag ended, the press is over.
    QVERIFY(!w.link->pInControl);
    QVERIFY(!w.link->DragWasStarted());
    QCOMPARE(w.link->TextColour(), QColor(0, 0, 255));
    QVERIFY(m_desktop->openedUrls.isEmpty());
}

void TestURLButton::realDragBackInOpens()
{
    if (!RealLinkWindow::platformDrags())
        QSKIP("the offscreen platform runs no drag loop; the run on a virtual X display drags");
    RealLinkWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.host));
    w.link->SetURL(kAddress, true);

    QColor outsideColour, backInColour;
    bool backIn = false;
    w.dragOut([&] {
        outsideColour = w.link->TextColour();
        QTest::mouseMove(w.window(), w.linkCentre());
        backIn = w.link->pInControl;
        backInColour = w.link->TextColour();
        QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.linkCentre());
    });

    QCOMPARE(outsideColour, QColor(0, 0, 255));
    QVERIFY(backIn);
    QCOMPARE(backInColour, QColor(255, 0, 0));
    QCOMPARE(m_desktop->openedUrls, QStringList{QStringLiteral("mailto:") + kAddress});
    QCOMPARE(w.target->drops, 0);
    QVERIFY(!w.link->pInControl);
    QCOMPARE(w.link->TextColour(), QColor(0, 0, 255));

    // Out, back in and out again: dropped elsewhere, nothing opens.
    m_desktop->openedUrls.clear();
    w.dragOut([&] {
        QTest::mouseMove(w.window(), w.linkCentre());
        QTest::mouseMove(w.window(), w.onTarget());
        QTest::mouseRelease(w.window(), Qt::LeftButton, {}, w.onTarget());
    });
    QVERIFY(m_desktop->openedUrls.isEmpty());
    QCOMPARE(w.target->drops, 1);
}

void TestURLButton::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("showsMenu");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                           << true << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true << false;
    QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers() << false << true;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << false << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << false << false;
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << false << false;
}

void TestURLButton::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, opens);
    QFETCH(bool, showsMenu);
    // Reached by Tab from the field before it.
    auto* field = new QLineEdit(m_host.get());
    field->setGeometry(50, 80, 200, 22);
    field->show();
    QWidget::setTabOrder(field, m_link);
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_VERIFY(m_link->hasFocus());

    QTest::keyClick(m_link, Qt::Key(key), modifiers);

    QCOMPARE(m_desktop->openedUrls, opens ? QStringList{kDealUrl} : QStringList());
    QCOMPARE(m_menu->shows, showsMenu ? 1 : 0);
    if (showsMenu) {
        // Below the control, not wherever the pointer happens to be.
        QCOMPARE(m_menu->shownAt, m_link->mapToGlobal(m_link->rect().bottomLeft()));
        QCOMPARE(m_menu->buttonClicked, m_link);
        m_menu->choose(QStringLiteral("Open this URL"));
        QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});
    }
}

void TestURLButton::focusFrame()
{
    QCOMPARE(m_link->focusPolicy(), Qt::TabFocus);
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    m_link->clearFocus();
    QTRY_VERIFY(!m_link->hasFocus());
    const QImage idle = m_link->grab().toImage();
    m_link->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_link->hasFocus());
    QVERIFY2(m_link->grab().toImage() != idle, "the focused link looks like the idle one");
}

void TestURLButton::menuActsOnTheLinkItWasOpenedOn()
{
    const QString next = QStringLiteral("https://deals.example.com/next");
    press(Qt::RightButton);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    QCOMPARE(m_menu->shows, 1);
    // The ticker moves on to the next headline while the menu is up.
    m_link->SetURL(next, false);

    QGuiApplication::clipboard()->clear();
    m_menu->choose(QStringLiteral("Copy URL to clipboard"));
    QCOMPARE(QGuiApplication::clipboard()->text(), kDealUrl);
    m_menu->choose(QStringLiteral("Open this URL"));
    QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});

    // Opened again, on the new headline, it acts on that one.
    press(Qt::RightButton);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    m_menu->choose(QStringLiteral("Open this URL"));
    QCOMPARE(m_desktop->openedUrls, (QStringList{kDealUrl, next}));
}

void TestURLButton::refusedLinkCopiesNothing()
{
    const QString users = QStringLiteral("what the user copied");
    QGuiApplication::clipboard()->setText(users);
    m_link->SetURL(QString(), false); // the ticker refused the headline's link

    press(Qt::RightButton);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    QVERIFY(!m_menu->copyRow()->isEnabled());
    QVERIFY(m_menu->openRow()->isEnabled());
    m_menu->choose(QStringLiteral("Copy URL to clipboard"));
    m_menu->Action(QStringLiteral("Copy URL to clipboard"));
    m_link->CopyURL();
    QCOMPARE(QGuiApplication::clipboard()->text(), users);

    // A link that is there again enables the row.
    m_link->SetURL(kDealUrl, false);
    press(Qt::RightButton);
    QTest::mouseRelease(m_link, Qt::RightButton, {}, m_link->rect().center());
    QVERIFY(m_menu->copyRow()->isEnabled());
    m_menu->choose(QStringLiteral("Copy URL to clipboard"));
    QCOMPARE(QGuiApplication::clipboard()->text(), kDealUrl);
}

void TestURLButton::doubleClickOpensOnce()
{
    // Through the window, so that Qt itself turns the second press into a double-click.
    const QPoint at = m_link->geometry().center();
    QTest::mouseDClick(m_host->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(m_desktop->openedUrls, QStringList{kDealUrl});
    QVERIFY(!m_link->pClickTimer->isActive());
    QCOMPARE(m_link->TextColour(), QColor(0, 0, 255));

    // A click after it opens again.
    QTest::mouseClick(m_host->windowHandle(), Qt::LeftButton, {}, at, 1000);
    QCOMPARE(m_desktop->openedUrls, (QStringList{kDealUrl, kDealUrl}));
}

TANDEO_TEST_MAIN(TestURLButton)
#include "tst_urlbutton.moc"
