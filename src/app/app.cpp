#include "app/app.h"

#include "app/menubar.h"
#include "generator/catalogue.h"
#include "news/kivrss.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "project/pagesettings.h"
#include "tandeo_version.h"
#include "ui/accessibility.h"
#include "ui/fonts.h"
#include "ui/pictures.h"
#include "ui/wndabout.h"
#include "ui/wndmain.h"

#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QSignalBlocker>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

const QString App::kOutOfBoundsMessage =
    QStringLiteral("An OutOfBounds Exception error has occurred!");

// The picture resources are linked in from the static library.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    initResources();
    setApplicationName(QStringLiteral("Tandeo"));
    setApplicationVersion(QString::fromLatin1(tandeo::kVersionString));
    // Quitting is the application's decision (it asks first), not a side effect of the last
    // window closing.
    setQuitOnLastWindowClosed(false);
    setStyle(ui::styleWithLazyExtensionIcons(style()));
    ui::installFonts();
    ui::installAccessibleInterfaces();
}

App::~App()
{
    delete m_about.data();
    delete m_main.data();
    delete m_menuBar.data();
}

App* App::instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

wndMain* App::mainWindow() const
{
    return m_main;
}

MenuBar1* App::menuBar() const
{
    return m_menuBar;
}

void App::startUp()
{
    m_menuBar = new MenuBar1;
    bindMenuCommands();

    m_main = new wndMain;
    m_main->setMenuBar(m_menuBar);
    connect(m_main, &wndMain::SettingChanged, this, [this] { isDirty = true; });
    connect(m_main, &wndMain::CloseRequested, this, &App::requestQuit);
    connect(m_main, &wndMain::PagesBuilt, this, &App::fillTemplateMenuWhenDue);
    m_main->show();
}

void App::Open()
{
    // The program's icon in the sizes window managers ask for. Set here, once the window has
    // been painted: the first paint does not need it, and reading the pictures takes time
    // and memory before it.
    if (windowIcon().availableSizes().isEmpty()) {
        QList<std::pair<int, QString>> files;
        for (int size : {16, 32, 48, 64, 128, 256})
            files.append({size, QStringLiteral(":/icons/tandeo-%1.png").arg(size)});
        setWindowIcon(ui::iconOfSizes(files));
    }
    m_main->setWindowTitle(QStringLiteral("Tandeo"));
    m_quickNotesDue = true;
    fillTemplateMenuWhenDue();
    theVersion = QStringLiteral("%1.%2.%3")
                     .arg(tandeo::kVersionMajor)
                     .arg(tandeo::kVersionMinor)
                     .arg(tandeo::kVersionPatch);
    isDirty = false;
}

void App::fillTemplateMenuWhenDue()
{
    if (!m_quickNotesDue || !m_main->hasPages())
        return;
    m_quickNotesDue = false;
    // Filling the menu selects its first row, which is no change of the user's.
    const bool wasDirty = isDirty;
    LoadQuickNotes();
    isDirty = wasDirty;
}

void App::bindMenuCommands()
{
    connect(m_menuBar->FileNew, &QAction::triggered, this, &App::NewConfig);
    connect(m_menuBar->FileOpen, &QAction::triggered, this, &App::OpenConfig);
    connect(m_menuBar->FileSave, &QAction::triggered, this, &App::SaveConfig);
    connect(m_menuBar->FileSaveAs, &QAction::triggered, this, &App::SaveConfigAs);
    connect(m_menuBar->FileQuit, &QAction::triggered, this, &App::requestQuit);
    // The main window comes after the menu bar; the commands reach it when they run.
    connect(m_menuBar->FilePublish, &QAction::triggered, this, [this] {
        if (m_main)
            m_main->cmdPublish_Action();
    });
    connect(m_menuBar->FileDownloadSignups, &QAction::triggered, this, [this] {
        if (m_main)
            m_main->DownloadSignups_Action();
    });
    connect(m_menuBar->FilePageStatistics, &QAction::triggered, this, [this] {
        if (m_main)
            m_main->cmdStatistics_Action();
    });
    connect(m_menuBar->HelpOnlineManual, &QAction::triggered, this, &App::HelpOnlineManual_Action);
    connect(m_menuBar->HelpCheckforUpdates, &QAction::triggered, this,
            &App::HelpCheckforUpdates_Action);
    connect(m_menuBar->HelpTestimonials, &QAction::triggered, this, &App::HelpTestimonials_Action);
    connect(m_menuBar->HelpAboutTandeo, &QAction::triggered, this, &App::HelpAboutTandeo_Action);
}

void App::requestQuit()
{
    if (!m_quitting && m_main)
        m_main->commitBulletEdit();
    if (m_quitting || CancelClose())
        return;
    Close();
}

bool App::CancelClose()
{
    return !DiscardChanges();
}

void App::Close()
{
    m_quitting = true;
    if (m_about)
        m_about->close();
    if (m_main)
        m_main->closeWithoutAsking();
    quit();
}

int App::finishRun(int status)
{
    delete m_about.data();
    delete m_main.data(); // its feed reader gives up a download still running
    delete m_menuBar.data();
    if (KivRSSSocket::downloadsWithoutPage() > 0) {
        // Nothing is left to save: the windows are gone and every file was written whole
        // when it was saved.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

void App::shutDownForTest()
{
    delete m_about.data();
    if (m_main)
        m_main->closeWithoutAsking();
    delete m_main.data();
    delete m_menuBar.data();
    isDirty = false;
    m_quickNotesDue = false;
    SavedConfig.clear();
    theVersion.clear();
    m_quitting = false;
}

void App::ResetAllFields()
{
    for (const project::PageSetting& setting : project::pageSettings())
        m_main->resetSetting(setting);
}

bool App::DiscardChanges()
{
    if (!isDirty)
        return true;
    return platform::desktop().askYesNo(
        QStringLiteral("You have unsaved changes.\nDo you want to discard them?"),
        platform::Icon::Caution, false);
}

void App::LoadQuickNotes()
{
    QComboBox* menu = m_main->popTemplate;
    const generator::Catalogue catalogue = generator::readCatalogue(
        QDir(platform::resourceFolder()).filePath(QStringLiteral("templates.xml")));
    {
        // Filling the menu is not a choice; the selection below is.
        const QSignalBlocker quiet(menu);
        switch (catalogue.status) {
        case generator::Catalogue::Status::Ok:
            for (const generator::CatalogueRow& row : catalogue.rows)
                menu->addItem(row.text, row.tag);
            menu->addItem(generator::kBrowseRow, QString());
            break;
        case generator::Catalogue::Status::Missing:
        case generator::Catalogue::Status::Unusable:
            menu->clear();
            menu->addItem(generator::kNoTemplatesRow, QString());
            break;
        }
        menu->setCurrentIndex(-1);
    }
    // An unusable catalogue leaves nothing selected; otherwise selecting the first row runs
    // the menu's change handler, as a user's choice would.
    if (catalogue.status != generator::Catalogue::Status::Unusable)
        menu->setCurrentIndex(0);
}

bool App::notify(QObject* receiver, QEvent* event)
{
    bool outOfRange = false;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::out_of_range&) {
        outOfRange = true;
    } catch (...) {
        // Every other failure ends its handler silently; the program runs on.
    }
    if (outOfRange)
        platform::desktop().showMessage(kOutOfBoundsMessage, platform::Icon::Stop);
    return true;
}
