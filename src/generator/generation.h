#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace platform {
class Desktop;
}

namespace generator {

// The page settings a generation reads, as plain values gathered from the window's controls
// (untrimmed, as the user typed them; the engine trims where the page needs it).
struct PageValues {
    QString productName;      // txtProductName
    QString salutation;       // txtSalutation
    QString domain;           // txtDomain
    QString arAddress;        // txtARAddress
    QString salesLetterURL;   // txtSalesLetterURL
    QString thanksURL;        // txtThanksURL
    bool thanksChecked = false; // chkThanks
    bool choicesMode = false;   // RadioButton2 selected
    int choiceFormat = 0;       // popChoiceFormat: 0 drop-down list, otherwise radio buttons
    QString choiceWording;      // txtChoiceWording
    std::array<QString, 5> display;   // txtDisplay1..5
    std::array<QString, 5> choiceURL; // txtChoice1..5
    std::array<QString, 5> choiceAR;  // txtChoiceAR1..5
    QString headline;         // txtHeadline
    QString headlineB;        // txtHeadlineB: the split test's second headline, empty for none
    QString body;             // txtBody
    QString optin;            // txtOptin
    QString submit;           // txtSubmit
    QString testimonial;      // txtTestimonial
    QString privacyURL;       // txtPrivacyURL
    QString copyTo;           // txtCopyTo: where the owner's copy of each sign-up goes
    QString description;      // txtDescription: for search engines and link previews; empty:
                              // taken from the page's wording
    QStringList bullets;      // lstBullets rows, in order
    int audio = 0;            // popAudio: 0 none, 1 manual start, 2 autostart
    QString templateRowText;  // the selected popTemplate row's text
    QString templateRowTag;   // the selected popTemplate row's tag
};

// What one "Generate Code" run did.
struct GenerationResult {
    enum class Outcome {
        Completed, // the site was written
        Cancelled, // the folder dialog was cancelled
        Stopped,   // a message or the overwrite question ended it
        Failed,    // a file could not be read or written; a message said which
    };
    Outcome outcome = Outcome::Cancelled;
    QString dest;         // the folder chosen (empty when cancelled), recorded even when stopped
    // Whether the window takes dest as the folder of the last generation: after a completed
    // one, a cancelled dialog and a declined overwrite; a refused folder or a failed generation
    // leaves the earlier one.
    bool recordsDest = false;
    QString notes;        // the installation notes written, when completed
    QStringList written;  // the files written, in order
};

// Runs the whole generation: asks for the output folder through the desktop (its dialog opens
// in startFolder), writes the site and reports. Widget-free, so it serves the window, tests
// and a batch mode alike.
GenerationResult generateSite(const PageValues& values, const QString& resourceFolder,
                              const QString& startFolder, platform::Desktop& desktop);

// Where the output folder dialog opens: the folder of the last generation while it is still
// there, else the user's documents folder, else the home folder. Never the program's own
// folder or a resource folder, where a site accepted by mistake would land among the
// program's files (or fail for want of rights).
QString outputFolderStart(const QString& lastOutputFolder, const QString& applicationFolder,
                          const QString& documentsFolder);

} // namespace generator
