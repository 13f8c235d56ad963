/*
 * Lets the user choose where converted files go and in which format, and answers for both choices.
 * The widgets themselves hold the state: the getters read the radio buttons, the edit field and
 * the format box anew at each call. Changes of the folder choice or its text are announced by
 * folderChanged, which carries no value, so a listener such as the conversion run asks folder()
 * again. Browse, Setup and the links are only passed on as signals for the owner to act on.
 */
#include "gui/conversion/output_choice.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/util/string_utils.h"
#include "gui/app/control_hints.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/themed_icon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using i18n::TextKey;

OutputChoice::OutputChoice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OutputChoice"));
    auto* outputRow = new QHBoxLayout(this);
    // Laid out as a row of the window's own layout: no margins of its own.
    outputRow->setContentsMargins(0, 0, 0, 0);

    gbOutputFolder = new QGroupBox(QStringLiteral("Output Folder"), this);
    gbOutputFolder->setObjectName(QStringLiteral("gbOutputFolder"));
    auto* folderLayout = new QVBoxLayout(gbOutputFolder);
    rgOutputFolder = new QGroupBox(QStringLiteral("Place converted files to"), gbOutputFolder);
    rgOutputFolder->setObjectName(QStringLiteral("rgOutputFolder"));
    rgOutputFolder->setFlat(true);
    auto* choiceLayout = new QHBoxLayout(rgOutputFolder);
    FFolderChoice = new QButtonGroup(this);
    rbInputFolder = new QRadioButton(QStringLiteral("Input folder"), rgOutputFolder);
    rbInputFolder->setObjectName(QStringLiteral("rbInputFolder"));
    rbSpecifyFolder = new QRadioButton(QStringLiteral("Specify folder"), rgOutputFolder);
    rbSpecifyFolder->setObjectName(QStringLiteral("rbSpecifyFolder"));
    // The ids are the values of folderIndex(): 0 for the input folder, 1 for the folder in the
    // edit field. The clamp in setFolderIndex and the test in folder() rely on them.
    FFolderChoice->addButton(rbInputFolder, 0);
    FFolderChoice->addButton(rbSpecifyFolder, 1);
    choiceLayout->addWidget(rbInputFolder);
    choiceLayout->addWidget(rbSpecifyFolder);
    choiceLayout->addStretch(1);
    folderLayout->addWidget(rgOutputFolder);
    auto* fieldRow = new QHBoxLayout;
    edOutputFolder = new QLineEdit(gbOutputFolder);
    edOutputFolder->setObjectName(QStringLiteral("edOutputFolder"));
    edOutputFolder->setAccessibleName(QStringLiteral("Output folder"));
    btnBrowseFolder = new QToolButton(gbOutputFolder);
    btnBrowseFolder->setObjectName(QStringLiteral("btnBrowseFolder"));
    btnBrowseFolder->setIcon(themedIcon(CommandIcon::Folder));
    btnBrowseFolder->setText(QStringLiteral("..."));
    btnBrowseFolder->setAccessibleName(QStringLiteral("Browse for the output folder"));
    connect(btnBrowseFolder, &QToolButton::clicked, this, &OutputChoice::browseClicked);
    fieldRow->addWidget(edOutputFolder, 1);
    fieldRow->addWidget(btnBrowseFolder);
    folderLayout->addLayout(fieldRow);
    // Switching toggles two buttons, one off and one on; only the one switched on is followed, so
    // a click is handled once.
    connect(FFolderChoice, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            setFolderIndex(id);
    });
    // Fires at each changed character, and for setFolderText as well when the text differs, even
    // while the input folder is chosen.
    connect(edOutputFolder, &QLineEdit::textChanged, this, &OutputChoice::folderChanged);
    outputRow->addWidget(gbOutputFolder, 1);

    gbOutputFormat = new QGroupBox(QStringLiteral("Output Format"), this);
    gbOutputFormat->setObjectName(QStringLiteral("gbOutputFormat"));
    auto* formatLayout = new QGridLayout(gbOutputFormat);
    cbOutputFormat = new QComboBox(gbOutputFormat);
    cbOutputFormat->setObjectName(QStringLiteral("cbOutputFormat"));
    // The order of the items matters: format() compares an item's position with the number of the
    // OutputFormat value.
    for (const OutputFormatInfo& info : outputFormats())
        cbOutputFormat->addItem(info.name);
    cbOutputFormat->setAccessibleName(QStringLiteral("Output format"));
    btnSetup = new QPushButton(QStringLiteral("&Setup..."), gbOutputFormat);
    btnSetup->setObjectName(QStringLiteral("btnSetup"));
    btnSetup->setIcon(themedIcon(CommandIcon::Setup));
    connect(btnSetup, &QPushButton::clicked, this, &OutputChoice::setupClicked);
    LinkMoreFormats = new LinkLabel(gbOutputFormat);
    LinkMoreFormats->setObjectName(QStringLiteral("LinkMoreFormats"));
    LinkMoreFormats->setLinkText(QStringLiteral("Need more formats?"));
    connect(LinkMoreFormats, &LinkLabel::clicked, this, &OutputChoice::linkClicked);
    ImageConverter = new QToolButton(gbOutputFormat);
    ImageConverter->setObjectName(QStringLiteral("ImageConverter"));
    ImageConverter->setIcon(themedIcon(CommandIcon::Converter));
    ImageConverter->setIconSize(QSize(32, 32));
    ImageConverter->setAutoRaise(true);
    ImageConverter->setCursor(Qt::PointingHandCursor);
    ImageConverter->setAccessibleName(QStringLiteral("More formats"));
    // The icon leads to the same address as the link beside it. The address is read at the click,
    // so one set later by setMoreFormatsUrl counts for both.
    connect(ImageConverter, &QToolButton::clicked, this,
            [this] { Q_EMIT linkClicked(LinkMoreFormats->url()); });
    formatLayout->addWidget(cbOutputFormat, 0, 0);
    formatLayout->addWidget(btnSetup, 0, 1);
    // The icon spans both rows in the third column, and the link below takes the two columns under
    // the format box and Setup.
    formatLayout->addWidget(ImageConverter, 0, 2, 2, 1, Qt::AlignCenter);
    formatLayout->addWidget(LinkMoreFormats, 1, 0, 1, 2);
    outputRow->addWidget(gbOutputFormat);
}

// Any position other than that of Wav gives Mp3, including -1, which the box reports when nothing
// is selected.
OutputFormat OutputChoice::format() const {
    // The box lists the formats by their numbers.
    return cbOutputFormat->currentIndex() == int(OutputFormat::Wav) ? OutputFormat::Wav
                                                                    : OutputFormat::Mp3;
}

int OutputChoice::formatIndex() const {
    return cbOutputFormat->currentIndex();
}

// The index is passed on as it is, without the clamping that setFolderIndex does; formatCount()
// tells the number of items.
void OutputChoice::setFormatIndex(int index) {
    cbOutputFormat->setCurrentIndex(index);
}

int OutputChoice::formatCount() const {
    return cbOutputFormat->count();
}

// Gives -1 until a button has been checked, as the constructor checks neither; folder() then
// answers as for the input folder.
int OutputChoice::folderIndex() const {
    return FFolderChoice->checkedId();
}

// Serves both the user's click and calls from code. When a call from code changes the choice,
// setChecked() comes back here through idToggled, so folderChanged goes out from the nested call
// and again from the outer one; listeners must bear the repeat. With the choice already set there
// is no nested call, but the field, the button and the signal are still brought up to date.
void OutputChoice::setFolderIndex(int index) {
    // An index out of range falls to the nearest choice, so button() below finds a button: 5
    // becomes 1 and -3 becomes 0.
    const int choice = std::clamp(index, 0, 1);
    FFolderChoice->button(choice)->setChecked(true);
    edOutputFolder->setEnabled(choice != 0);
    btnBrowseFolder->setEnabled(choice != 0);
    Q_EMIT folderChanged();
}

QString OutputChoice::folderText() const {
    return edOutputFolder->text();
}

void OutputChoice::setFolderText(const QString& folder) {
    edOutputFolder->setText(folder);
}

// No value means the input folder, whatever text the disabled field still holds. An empty string
// is something else: a folder was to be specified and none is given.
std::optional<QString> OutputChoice::folder() const {
    if (folderIndex() != 1)
        return std::nullopt;
    return NormalizeFolderPath(edOutputFolder->text());
}

bool OutputChoice::folderUsable() const {
    // The very folder the destinations are written into; the process's current folder stays.
    const std::optional<QString> chosen = folder();
    // The input folder passes without a check. An empty path is refused before CanEnterFolder is
    // asked, and any other path depends on its answer. The conversion run asks this before it
    // starts.
    return !chosen || (!chosen->isEmpty() && CanEnterFolder(*chosen));
}

void OutputChoice::setMoreFormatsUrl(const QUrl& url) {
    LinkMoreFormats->setUrl(url);
}

QUrl OutputChoice::moreFormatsUrl() const {
    return LinkMoreFormats->url();
}

void OutputChoice::setSetupEnabled(bool enabled) {
    btnSetup->setEnabled(enabled);
}

// Replaces the captions set in the constructor and can run again at each language switch. The
// choices, the folder text and the names in the format box are not touched, so no folderChanged
// goes out from here.
void OutputChoice::applyLanguage() {
    gbOutputFolder->setTitle(i18n::text(TextKey::OutputFolder));
    rgOutputFolder->setTitle(i18n::text(TextKey::PlaceConvertedFilesTo));
    rbInputFolder->setText(i18n::text(TextKey::InputFolder));
    rbSpecifyFolder->setText(i18n::text(TextKey::SpecifyFolder));
    applyWidgetHint(edOutputFolder, i18n::text(TextKey::ChooseOutputFolderHint));
    applyWidgetHint(btnBrowseFolder, i18n::text(TextKey::ChooseOutputFolderHint));
    // Controls without a caption of their own are named for screen readers in the language too.
    edOutputFolder->setAccessibleName(i18n::text(TextKey::OutputFolder));
    btnBrowseFolder->setAccessibleName(shortHint(i18n::text(TextKey::ChooseOutputFolderHint)));
    gbOutputFormat->setTitle(i18n::text(TextKey::OutputFormat));
    applyWidgetHint(cbOutputFormat, i18n::text(TextKey::OutputFormatHint));
    cbOutputFormat->setAccessibleName(shortHint(i18n::text(TextKey::OutputFormatHint)));
    btnSetup->setText(i18n::text(TextKey::FormatSetup));
    applyWidgetHint(btnSetup, i18n::text(TextKey::FormatSetupHint));
    LinkMoreFormats->setLinkText(i18n::text(TextKey::MoreFormats));
    applyWidgetHint(LinkMoreFormats, i18n::text(TextKey::MoreFormatsLinkHint));
    applyWidgetHint(ImageConverter, i18n::text(TextKey::MoreFormatsHint));
    ImageConverter->setAccessibleName(shortHint(i18n::text(TextKey::MoreFormatsHint)));
}
