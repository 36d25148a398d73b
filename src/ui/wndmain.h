#pragma once

#include "news/kivrss.h"
#include "project/projectfile.h"
#include "project/xmlprefs.h"
#include "publish/connection.h"

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class URLButton;

namespace generator {
struct PageValues;
}

namespace project {
struct PageSetting;
}

// The wizard window. Its named controls hold the page settings of the open project; every
// control is a member named like the control, with the same objectName.
// Makes a one-line field take a value of any length (not cut at the default 32,767
// characters) and turns line breaks the user pastes into spaces: a value is one line wherever
// it goes.
void holdOneLine(QLineEdit* field);

class wndMain : public QMainWindow {
    Q_OBJECT

public:
    explicit wndMain(QWidget* parent = nullptr);
    ~wndMain() override;

    // The content area below the menu bar.
    static constexpr int kContentWidth = 712;
    static constexpr int kContentHeight = 487;

    // The window opens on its first page, and builds the others (with their controls, their
    // handlers and their place in the Tab order) when one of them is about to show or a
    // command needs their controls. Builds them now, once; PagesBuilt() tells when.
    void buildPages();
    bool hasPages() const { return m_pagesBuilt; }

    // The control holding a page setting, by the setting's name; builds the pages first.
    QWidget* control(const QString& name);
    // Gives one setting its default through its control, so its change handlers run.
    void resetSetting(const project::PageSetting& setting);

    // Window properties used by generation and the ticker.
    QString dest;             // the output folder of the last generation, empty for none
    qint32 CurrItem = 0;      // the headline the next tick shows
    QStringList Deal;         // headline texts
    QStringList DealLink;     // headline links, parallel to Deal
    std::optional<KivRSSFeed> CurrFeed; // the feed being shown; none until one with entries

    // Outside the page panel
    QStackedWidget* pnlMain = nullptr;
    QPushButton* cmdPrev = nullptr;
    QPushButton* cmdNext = nullptr;
    QLabel* lblHeadlines = nullptr;
    URLButton* URLButton1 = nullptr;
    QTimer* RSSTimer = nullptr;
    KivRSSSocket* KivRSSSocket1 = nullptr;

    // The deals feed the window downloads when it opens. Tests point it at their own server
    // before the window is made; an empty address downloads nothing.
    static const QString kDealsFeedUrl;
    static QString dealsFeedUrl();
    static void setDealsFeedUrl(const QString& url);
    // The store project files are written and read through.
    XMLPrefs XMLPrefs1;

    // Page 0
    QFrame* Rectangle1 = nullptr;
    QLabel* Canvas1 = nullptr;
    QLabel* StaticText2 = nullptr;

    // Page 1
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText39 = nullptr;
    QLabel* StaticText37 = nullptr;
    QLineEdit* txtProductName = nullptr;
    // The page's description for search engines and link previews: kept with the project,
    // edited in its own dialog; empty: taken from the page's wording.
    QPushButton* cmdDescription = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QLabel* StaticText38 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLineEdit* txtSalutation = nullptr;
    QLabel* StaticText26 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* txtDomain = nullptr;
    QLabel* StaticText27 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLineEdit* txtARAddress = nullptr;
    QLabel* StaticText28 = nullptr;

    // Page 2
    QLabel* StaticText29 = nullptr;
    QLabel* StaticText30 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* StaticText9 = nullptr;
    QLineEdit* txtSalesLetterURL = nullptr;
    QCheckBox* chkThanks = nullptr;
    QLabel* lblThanks = nullptr;
    QLineEdit* txtThanksURL = nullptr;
    QLabel* StaticText43 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* StaticText46 = nullptr;
    QLineEdit* txtChoiceWording = nullptr;
    QLabel* StaticText21 = nullptr;
    QComboBox* popChoiceFormat = nullptr;
    QLabel* StaticText41 = nullptr;
    QLabel* StaticText45 = nullptr;
    QLabel* StaticText20 = nullptr;
    QLineEdit* txtDisplay1 = nullptr;
    QLineEdit* txtDisplay2 = nullptr;
    QLineEdit* txtDisplay3 = nullptr;
    QLineEdit* txtDisplay4 = nullptr;
    QLineEdit* txtDisplay5 = nullptr;
    QLineEdit* txtChoice1 = nullptr;
    QLineEdit* txtChoice2 = nullptr;
    QLineEdit* txtChoice3 = nullptr;
    QLineEdit* txtChoice4 = nullptr;
    QLineEdit* txtChoice5 = nullptr;
    QLineEdit* txtChoiceAR1 = nullptr;
    QLineEdit* txtChoiceAR2 = nullptr;
    QLineEdit* txtChoiceAR3 = nullptr;
    QLineEdit* txtChoiceAR4 = nullptr;
    QLineEdit* txtChoiceAR5 = nullptr;

    // Page 3
    QLabel* StaticText32 = nullptr;
    QLabel* StaticText34 = nullptr;
    QLabel* StaticText14 = nullptr;
    QPlainTextEdit* txtHeadline = nullptr;
    QLabel* StaticText40 = nullptr;
    QComboBox* popTemplate = nullptr;
    QLabel* lblUserTemplate = nullptr;
    QLabel* StaticText17 = nullptr;
    QComboBox* popAudio = nullptr;
    QLabel* StaticText15 = nullptr;
    QPlainTextEdit* txtBody = nullptr;
    QLabel* StaticText48 = nullptr;
    QListWidget* lstBullets = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QLabel* StaticText12 = nullptr;
    QPlainTextEdit* txtOptin = nullptr;
    QLabel* StaticText13 = nullptr;
    QLineEdit* txtSubmit = nullptr;
    QLabel* StaticText16 = nullptr;
    QPlainTextEdit* txtTestimonial = nullptr;
    QLabel* lblPrivacyURL = nullptr;
    QLineEdit* txtPrivacyURL = nullptr;
    QLabel* lblPrivacyNote = nullptr;
    QLabel* lblCopyTo = nullptr;
    QLineEdit* txtCopyTo = nullptr;
    // The second headline of a split test: kept with the project, edited in its own dialog.
    QPushButton* cmdHeadlineB = nullptr;
    QLabel* lblHeadlineB = nullptr;
    QPlainTextEdit* txtHeadlineB = nullptr;

    // Page 4
    QLabel* StaticText35 = nullptr;
    QLabel* StaticText36 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QLabel* lblPath = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QLabel* StaticText44 = nullptr;
    QPlainTextEdit* txtNotes = nullptr;
    QPushButton* cmdInsertCode = nullptr;
    QLabel* StaticText19 = nullptr;
    QPushButton* cmdPublish = nullptr;
    QPushButton* cmdStatistics = nullptr;
    // Publish settings: kept with the project, edited in the Publish dialog, never shown here.
    QLineEdit* txtPublishProtocol = nullptr;
    QLineEdit* txtPublishHost = nullptr;
    QLineEdit* txtPublishPort = nullptr;
    QLineEdit* txtPublishUser = nullptr;
    QLineEdit* txtPublishFolder = nullptr;
    QLineEdit* txtPublishPage = nullptr;

signals:
    // A page setting changed through its control: the owner marks the project changed.
    void SettingChanged();
    // The user closed the window with its close box: the owner decides whether to quit.
    void CloseRequested();
    // The pages after the first have just been built: their controls exist from now on.
    void PagesBuilt();

public slots:
    // Navigation
    void cmdNext_Action();
    void cmdPrev_Action();
    void pnlMain_Change(int page);
    // The template menu's selection changed (the user's choice or the program's).
    void popTemplate_Change(int row);
    // The deals ticker
    void KivRSSSocket1_RSSFeedReceived(const KivRSSFeed& feed);
    void KivRSSSocket1_ErrorInRSSFeed(const QString& text);
    void KivRSSSocket1_ReceivedNonXMLPage(const QString& text);
    void RSSTimer_Action();
    // Reads the local deals file of the resource folder, at most once per download.
    void LoadAltDeals();

    // Generation and the commands on its result
    void PushButton2_Action();
    void PushButton1_Action();
    void cmdInsertCode_Action();
    // Publishing: the Publish dialog for the generated site, or for fetching the sign-ups.
    void cmdPublish_Action();
    void DownloadSignups_Action();
    // The connection dialog for fetching the page's statistics, then the statistics window.
    void cmdStatistics_Action();

    // Field behaviour
    void txtDomain_LostFocus();
    void txtARAddress_LostFocus();
    void RadioButton1_Action();
    void RadioButton2_Action();
    void chkThanks_Action();
    void cmdAdd_Action();
    // Asks for the second headline of a split test.
    void cmdHeadlineB_Action();
    // Asks for the page's description.
    void cmdDescription_Action();
    void cmdDelete_Action();
    void lstBullets_DoubleClick();

public:
    // The subscriber's choice list from the choice fields, for the opt-in page.
    QString DropDownChoices() const;
    QString RadioButtonChoices() const;
    QString FormatDropDownText(const QString& text) const;
    QString FormatRadioText(const QString& text) const;

    // File operations on the output folder.
    void CopyFileorFolder(const QString& source, const QString& destinationFolder) const;
    void DeleteFilesFromFolder(const QString& folder) const;
    QString LoadText(const QString& path) const;
    void WriteText(const QString& path, const QString& text) const;

    // The folder holding the site generated from the page settings as they stand: where the
    // last completed generation of this project wrote, or the folder an opened project
    // remembers while it still holds the site. Empty when there is none; a change of a
    // setting that makes the page ends it.
    const QString& siteFolder() const { return m_siteFolder; }
    // The files of that site that Publish uploads, relative to siteFolder(); empty when there
    // is none.
    QStringList siteFilesToPublish() const;

    // A new or opened project ends the claim of the one before on its generated site: nothing
    // is published, previewed or shown as "Saved at" until this project is generated, and the
    // project remembers no output folder.
    void forgetGeneratedSite();
    // The output folder the project remembers, as its file keeps it: none before its first
    // completed generation; current while the site there matches the settings.
    std::optional<project::OutputFolder> outputFolder() const;
    // Takes up the output folder an opened project remembers (after its settings are in
    // place): the next generation's dialog opens there, and a current site still in it is
    // this project's site again. A folder gone or emptied is passed over without a word.
    void takeUpOutputFolder(const std::optional<project::OutputFolder>& folder);

    // The page settings a generation reads, from the controls as they stand.
    generator::PageValues pageValues() const;

    // Closes the window for good, asking nothing: the quit has been decided.
    void closeWithoutAsking();

    // The project's publish settings, which the hidden fields of the last page keep; setting
    // them marks the project changed where they differ.
    publish::ConnectionSettings connectionSettings();
    void setConnectionSettings(const publish::ConnectionSettings& settings);

    // The split test's headlines: 'A' is the page's headline, 'B' the second one (empty when
    // there is no test).
    QString headline(QChar variant);
    // Makes a headline of the split test the page's headline and ends the test: Headline B is
    // emptied. The edits mark the project changed.
    void useHeadline(QChar variant);

    // Ends a bullet edit in progress, keeping what was typed (and marking the change), so that
    // a command that saves, generates or leaves the project sees it.
    void commitBulletEdit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildPage0(QWidget* page);
    void buildPage1(QWidget* page);
    void buildPage2(QWidget* page);
    void buildPage3(QWidget* page);
    void buildPage4(QWidget* page);
    // The handlers of the controls outside the pages, and of those on the pages.
    void connectHandlers();
    void connectPageHandlers();
    // Tab order, accessible names and descriptions, label buddies, and the multi-line
    // fields' Tab; from the window's table of its focus-taking controls.
    void setUpKeyboard();
    void buildTicker();
    void connectTicker();
    // The ticker's part of the window's opening: starts the deals feed download.
    void startDeals();
    void connectFieldHandlers();
    // The window's open handler.
    void Opening();

    // The display texts of the five choices, as typed.
    std::array<QString, 5> displayTexts() const;

    // Enables Publish when there is a generated site to put online.
    void updatePublish();
    // Shows the site of siteFolder() as generation left it: "Saved at" and the group with the
    // preview, the notes and Insert Code.
    void showGeneratedSite();
    // The generated site no longer matches the project: Publish, Preview, Insert Code and
    // "Saved at" let it go. The project still remembers where it was generated.
    void endSiteClaim();
    // A setting that makes the page changed: the site generated before is out of date.
    void pageSetting_Change();
    // Connects pageSetting_Change to the changes of every control that makes the page.
    void connectPageChange();

    QString m_siteFolder;   // see siteFolder()
    QStringList m_written;  // the files the generation of m_siteFolder wrote, when this run made it
    QString m_outputFolder; // where this project was last generated into, empty for never
    // Where the last completed generation of this run wrote, where the next one's folder
    // dialog opens; unlike dest, a cancelled dialog does not forget it.
    QString m_lastOutputFolder;
    // Arrow keys are moving through the closed template menu: "Browse..." opens no dialog.
    bool m_browsingTemplates = false;
    bool isBrowseRow(int row) const;
    // Asks for the file of the "Browse..." row.
    void askForTemplateFile(int row);
    // A key on the closed template menu: arrows browse, Return and Space on "Browse..." ask
    // for the file. True when the key was used.
    bool templateMenuKey(QKeyEvent* event);
    bool m_pagesBuilt = false;
    bool m_closing = false; // set by the application once the quit goes ahead
    bool m_notesFromGeneration = false; // the notes shown are a generation's report
    bool m_altDealsRead = false; // the local deals file was read for the current download
};
