/*
 * Builds the options dialog and keeps its controls in step with one settings record, FOptions. The
 * constructor creates the controls, reads the record from the settings store, shows it in the
 * controls and then sets their captions; that order matters, because the later steps use the
 * widgets and the record. From then on a change by the user goes straight into FOptions through
 * the handlers, and the destructor writes the record back to the store. Data flows the other way
 * in showOptions, which blocks signals so that showing a value does not count as changing it.
 * Captions come from the loaded language or from a built-in table, and the name example is worked
 * out again whenever the pattern, the sample file or the language changes.
 */
#include "gui/options/options_dialog.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/name_pattern.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using i18n::TextKey;

namespace {

// Design sizes of the window's pages; the layouts may grow them for longer texts.
constexpr QSize kPagesSize(409, 300);
// The exact width of the MP3 lists, and the least width of the lists whose boxes may grow with
// their texts.
constexpr int kComboWidth = 145;

// The built-in texts, under the same key numbers as the language texts, so that either source can
// be handed to applyTexts.
QString designText(int key) {
    static const QHash<int, QString> texts{
        {87, QStringLiteral("Options")},
        {91, QStringLiteral("Output Formats")},
        {92, QStringLiteral("Freq")},
        {93, QStringLiteral("Mode")},
        {94, QStringLiteral("Bitrate")},
        {97, QStringLiteral("&OK")},
        {107, QStringLiteral("General")},
        {108, QStringLiteral("Reset status of conversion when you press \"Convert\"")},
        {109, QStringLiteral("Auto clear output files list after conversion is done")},
        {130, QStringLiteral("Show finish message")},
        {156, QStringLiteral("Additional options are not available")},
        {212, QStringLiteral("Save ID3 in &Unicode")},
        {1340, QStringLiteral("Files converted at &once:")},
        {1341, QStringLiteral("Auto (one per core)")},
        {1343, QStringLiteral("Chapters of a &book:")},
        {1344, QStringLiteral("Kept as chapter marks")},
        {1345, QStringLiteral("One file per chapter")},
        {1346, QStringLiteral("Left out")},
        {1372, QStringLiteral("Keep the &folders of an added folder")},
        {1374, QStringLiteral("When the output file &exists:")},
        {1375, QStringLiteral("Replace it")},
        {1376, QStringLiteral("Skip the file")},
        {1377, QStringLiteral("Keep both")},
        {1379, QStringLiteral("&Name the output files:")},
        {1380, QStringLiteral("As the input")},
        {1381, QStringLiteral("From the tags")},
        {1383, QStringLiteral("Name pattern")},
        {1384, QStringLiteral("Example: %s")},
        {1385, QStringLiteral("This pattern cannot be used: %s")},
        {1386, QStringLiteral("&Copy cover pictures found beside the inputs")},
        {1388, QStringLiteral("Output files")},
        {1430, QStringLiteral("Names that other &systems can hold:")},
        {1431, QStringLiteral("Automatic")},
        {1432, QStringLiteral("Always")},
        {1433, QStringLiteral("Never")},
        {1410, QStringLiteral("&Gapless playback")},
        {1412, QStringLiteral("&ReplayGain:")},
        {1413, QStringLiteral("Off")},
        {1414, QStringLiteral("Track")},

        {1400, QStringLiteral("Copy every &tag of the input")}};
    // A key without an entry gives an empty string, so a hint missing from the table just leaves
    // its tool tip empty.
    return texts.value(key);
}

// Gives a caption as a screen reader should say it, without the "&" that marks the shortcut
// letter. A doubled "&&" stands for a real "&" and is kept.
QString withoutMnemonic(QString caption) {
    // The pairs are parked as \x01 first, or removing the single marks would take them too: "R&&B
    // &mix" becomes "R\x01B &mix", then "R\x01B mix", then "R&B mix".
    return caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(u'&')
        .replace(u'\x01', u'&');
}

// A hint may hold a short part and a long part separated by "|".
void setHint(QWidget* widget, const QString& hint) {
    // Only the first bar divides: "Short|Long|more" gives the tool tip "Short" and the status tip
    // "Long|more". Without a bar both show the whole hint.
    const qsizetype bar = hint.indexOf(u'|');
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Sets both texts together, so that the spoken name cannot lag behind the visible one when the
// language changes.
void setCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    button->setAccessibleName(withoutMnemonic(caption));
}

// The box gets no caption here; applyTexts sets it. Its owner is the widget the layout is
// installed on, which takes it over in addWidget.
QCheckBox* addCheckBox(QVBoxLayout* layout, const char* name) {
    auto* box = new QCheckBox;
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    return box;
}

// Adds a labelled row and hands the label back through the reference, since applyTexts needs it
// later for the caption.
QComboBox* addComboBox(QFormLayout* layout, QLabel*& label, const char* labelName,
                       const char* name) {
    label = new QLabel;
    label->setObjectName(QLatin1String(labelName));
    auto* combo = new QComboBox; // not editable: only a listed value can be picked
    combo->setObjectName(QLatin1String(name));
    // This sets the minimum and the maximum width alike; a caller with longer texts has to lift
    // the maximum again.
    combo->setFixedWidth(kComboWidth);
    // The buddy link lets the label's shortcut letter move the focus to the list. applyTexts also
    // follows it, without a null check, to give the list its accessible name.
    label->setBuddy(combo);
    layout->addRow(label, combo);
    return combo;
}

} // namespace

TfmOptions::TfmOptions(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fmOptions"));
    buildControls();
    {
        // The store lives only for this block, so it is closed again before the dialog goes on;
        // saveSettings opens its own.
        const platform::SettingsStore settings(platform::kProgramSettingsKey);
        FOptions = options::ProgramOptions::read(settings);
    }
    // Needs the controls from buildControls and the record just read. Item captions are still
    // empty here, which does no harm as items are picked by their data.
    showOptions();
    // A dialog made before any language was loaded shows its design texts until one is.
    if (i18n::langTexts().isEmpty())
        applyTexts(designText);
    else
        applyLanguage();
}

// Settings are stored when the dialog object is destroyed, not when OK is pressed. Changes
// therefore survive closing by the title bar as well, and there is no way of leaving that drops
// them.
TfmOptions::~TfmOptions() {
    saveSettings();
}

void TfmOptions::buildControls() {
    pc = new QTabWidget;
    pc->setObjectName(QStringLiteral("pc"));
    pc->setMinimumSize(kPagesSize);
    // The tabs start without captions. applyTexts finds them by page widget, so it does not depend
    // on the order of these two calls.
    pc->addTab(buildGeneralPage(), QString());
    pc->addTab(buildFormatsPage(), QString());
    // The handler below is connected only after the pages are in place, so the first accessible
    // name of the holder comes from applyTexts, once the tabs have captions.
    pc->setCurrentWidget(tsGeneral);
    // A screen reader names the pages' holder after the page it shows.
    connect(pc, &QTabWidget::currentChanged, this,
            [this](int page) { pc->setAccessibleName(withoutMnemonic(pc->tabText(page))); });

    btnOK = new QPushButton;
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setMinimumSize(75, 25);
    connect(btnOK, &QPushButton::clicked, this, &TfmOptions::btnOKClick);

    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog at the size its layout asks for: the user cannot drag it, but it follows by
    // itself when a language brings longer captions.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(pc);
    layout->addWidget(btnOK, 0, Qt::AlignHCenter);
}

// Fills the lists first and connects the handlers last, then returns the page for buildControls to
// add as a tab.
QWidget* TfmOptions::buildGeneralPage() {
    tsGeneral = new QWidget;
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    auto* layout = new QVBoxLayout(tsGeneral);
    cbResetStatus = addCheckBox(layout, "cbResetStatus");
    cbAutoClear = addCheckBox(layout, "cbAutoClear");
    cbShowFinishMessage = addCheckBox(layout, "cbShowFinishMessage");
    cbSaveUnicodeTag = addCheckBox(layout, "cbSaveUnicodeTag");
    auto* atOnce = new QFormLayout;
    cbFilesAtOnce = addComboBox(atOnce, labFilesAtOnce, "labFilesAtOnce", "cbFilesAtOnce");
    // Auto first, then every count up to the cores; the item's data is the stored value.
    // Its texts are longer than the MP3 settings' numbers: as wide as the longest.
    cbFilesAtOnce->setMinimumWidth(kComboWidth);
    // Undoes the fixed width from addComboBox; otherwise AdjustToContents could not widen the box
    // and long texts would be cut.
    cbFilesAtOnce->setMaximumWidth(QWIDGETSIZE_MAX);
    cbFilesAtOnce->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbFilesAtOnce->addItem(QString(), 0);
    // With four cores the list holds the data 0, 1, 2, 3, 4, where 0 is the automatic choice whose
    // caption applyTexts sets at item 0.
    for (int count = 1; count <= options::processorCores(); ++count)
        cbFilesAtOnce->addItem(QString::number(count), count);
    cbBookChapters = addComboBox(atOnce, labBookChapters, "labBookChapters", "cbBookChapters");
    cbBookChapters->setMinimumWidth(kComboWidth);
    cbBookChapters->setMaximumWidth(QWIDGETSIZE_MAX);
    cbBookChapters->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The order here must match the order of the caption keys, since applyTexts labels item n with
    // the nth key counted from BookChaptersKept. The stored value is the item's data, not its
    // position.
    for (const auto choice : {ChapterHandling::Keep, ChapterHandling::Split, ChapterHandling::None})
        cbBookChapters->addItem(QString(), int(choice));
    layout->addLayout(atOnce);
    layout->addWidget(buildOutputFilesBox());
    layout->addStretch();

    // Connected after the lists are filled: the first item added to an empty list becomes current
    // and emits currentIndexChanged, which would write a choice nobody made into FOptions.
    connect(cbResetStatus, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.resetStatus = on; });
    connect(cbAutoClear, &QCheckBox::toggled, this, [this](bool on) { FOptions.autoClear = on; });
    connect(cbShowFinishMessage, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.showFinishMessage = on; });
    connect(cbSaveUnicodeTag, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.conversion.unicodeTags = on; });
    connect(cbFilesAtOnce, &QComboBox::currentIndexChanged, this,
            [this](int index) { FOptions.filesAtOnce = cbFilesAtOnce->itemData(index).toInt(); });
    connect(cbBookChapters, &QComboBox::currentIndexChanged, this, [this](int index) {
        FOptions.conversion.chapters = ChapterHandling(cbBookChapters->itemData(index).toInt());
    });
    return tsGeneral;
}

// Makes the group for naming and placing output files. Its handlers for the naming choice and the
// pattern also refresh the example line, as both decide what it shows.
QGroupBox* TfmOptions::buildOutputFilesBox() {
    gbOutputFiles = new QGroupBox;
    gbOutputFiles->setObjectName(QStringLiteral("gbOutputFiles"));
    auto* layout = new QVBoxLayout(gbOutputFiles);
    cbKeepFolders = addCheckBox(layout, "cbKeepFolders");
    auto* choices = new QFormLayout;
    cbExistingOutput =
        addComboBox(choices, labExistingOutput, "labExistingOutput", "cbExistingOutput");
    cbNameOutputs = addComboBox(choices, labNameOutputs, "labNameOutputs", "cbNameOutputs");
    // As on the rest of the page, these boxes may grow beyond the fixed width to fit their
    // captions.
    for (QComboBox* box : {cbExistingOutput, cbNameOutputs}) {
        box->setMinimumWidth(kComboWidth);
        box->setMaximumWidth(QWIDGETSIZE_MAX);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // The first three captions have consecutive keys and the fourth a key of its own, so
    // applyTexts relies on this order.
    for (const auto choice : {ExistingOutput::Replace, ExistingOutput::Skip,
                              ExistingOutput::KeepBoth, ExistingOutput::Update})
        cbExistingOutput->addItem(QString(), int(choice));
    // The data is the value of nameFromTags itself: false for the input's name, true for a name
    // made from tags.
    cbNameOutputs->addItem(QString(), false);
    cbNameOutputs->addItem(QString(), true);
    layout->addLayout(choices);
    edNamePattern = new QLineEdit;
    edNamePattern->setObjectName(QStringLiteral("edNamePattern"));
    layout->addWidget(edNamePattern);
    labNameExample = new QLabel;
    labNameExample->setObjectName(QStringLiteral("labNameExample"));
    // A long example wraps instead of widening the dialog, whose size follows its contents.
    labNameExample->setWordWrap(true);
    // The example holds tag and file names; with automatic detection, one containing something
    // like "<b>" could be taken for markup and lose characters.
    labNameExample->setTextFormat(Qt::PlainText);
    // A screen reader reads the example itself, not a caption.
    labNameExample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(labNameExample);
    cbCopyCovers = addCheckBox(layout, "cbCopyCovers");
    auto* portable = new QFormLayout;
    cbPortableNames =
        addComboBox(portable, labPortableNames, "labPortableNames", "cbPortableNames");
    cbPortableNames->setMinimumWidth(kComboWidth);
    cbPortableNames->setMaximumWidth(QWIDGETSIZE_MAX);
    cbPortableNames->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The same order as the caption keys that start at PortableNamesAutomatic.
    for (const auto choice :
         {PortableNames::Automatic, PortableNames::Always, PortableNames::Never})
        cbPortableNames->addItem(QString(), int(choice));
    layout->addLayout(portable);

    connect(cbKeepFolders, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.keepFolderTree = on; });
    connect(cbExistingOutput, &QComboBox::currentIndexChanged, this, [this](int index) {
        FOptions.existingOutput = ExistingOutput(cbExistingOutput->itemData(index).toInt());
    });
    // The record is updated before showExample runs, because that method reads FOptions and not
    // the controls; it also enables or greys the pattern field.
    connect(cbNameOutputs, &QComboBox::currentIndexChanged, this, [this](int index) {
        FOptions.nameFromTags = cbNameOutputs->itemData(index).toBool();
        showExample();
    });
    // Any change of the text, typed or set through a screen reader's text interface.
    connect(edNamePattern, &QLineEdit::textChanged, this, [this](const QString& pattern) {
        FOptions.namePattern = pattern;
        showExample();
    });
    connect(cbCopyCovers, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.copyFolderPictures = on; });
    connect(cbPortableNames, &QComboBox::currentIndexChanged, this, [this](int index) {
        FOptions.portableNames = PortableNames(cbPortableNames->itemData(index).toInt());
    });
    return gbOutputFiles;
}

// Keeps the file and the format the example is made from, so later edits of the pattern can redo
// it without asking the caller again. Without a source, a made-up song stands in.
void TfmOptions::setExample(const std::optional<DestinationSource>& source, OutputFormat format) {
    FExampleSource = source;
    FExampleFormat = format;
    showExample();
}

// Redoes the example from FOptions and the remembered source. It changes no settings, so it can be
// called after any change of either, or of the language.
void TfmOptions::showExample() {
    edNamePattern->setEnabled(FOptions.nameFromTags);
    labNameExample->setEnabled(FOptions.nameFromTags);
    DestinationSource source;
    if (FExampleSource) {
        source = *FExampleSource;
    } else {
        // No file listed: a song with every tag a pattern may ask for.
        source.path = QStringLiteral("Song.m4a");
        // The tags are all filled in, so that a pattern's parts show up in the example instead of
        // coming out empty.
        source.tags = {.artist = QStringLiteral("Artist"),
                       .albumArtist = QStringLiteral("Album Artist"),
                       .album = QStringLiteral("Album"),
                       .title = QStringLiteral("Title"),
                       .genre = QStringLiteral("Genre"),
                       .year = QStringLiteral("2024"),
                       .track = 1,
                       .disc = 1};
    }
    // Falls back to the built-in text when the language has none for the key, so the line never
    // loses its wording around the name or the reason.
    const auto text = [](int key) {
        const QString loaded = i18n::text(key);
        return loaded.isEmpty() ? designText(key) : loaded;
    };
    QString example;
    // The pattern is checked first, and patternPath is reached only when no problem was found. An
    // unusable pattern is replaced by the reason in this line only; the field and FOptions keep
    // what was typed.
    if (const std::optional<QString> problem = patternProblem(FOptions.namePattern))
        example = i18n::formatText(text(TextKey::NamePatternUnusable), {*problem});
    else
        example = i18n::formatText(
            text(TextKey::NamePatternExample),
            {patternPath(FOptions.namePattern, source.tags, source.path, FExampleFormat)});
    labNameExample->setText(example);
    // The spoken name has to follow the text each time, or a screen reader would go on reading an
    // earlier example.
    labNameExample->setAccessibleName(example);
}

// Builds a row of flat buttons over a stack of pages, one per format. A single number serves as
// format value, button id and stack index, which is what lets the connections below pass it on
// unchanged.
QWidget* TfmOptions::buildFormatsPage() {
    tsFormats = new QWidget;
    tsFormats->setObjectName(QStringLiteral("tsFormats"));

    // The sub-pages are chosen with flat buttons above them.
    FFormatButtons = new QButtonGroup(this);
    auto* buttons = new QHBoxLayout;
    // A format's page has the format's number.
    for (const OutputFormatInfo& format : outputFormats()) {
        const int page = int(format.format);
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("btn%1Page").arg(format.name));
        button->setText(format.name);
        button->setAccessibleName(format.name);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The group is exclusive by default, so checking one button releases the one before it.
        FFormatButtons->addButton(button, page);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    tsWAV = new QWidget;
    tsWAV->setObjectName(QStringLiteral("tsWAV"));
    auto* wavLayout = new QVBoxLayout(tsWAV);
    labNotAvailable = new QLabel;
    labNotAvailable->setObjectName(QStringLiteral("labNotAvailable"));
    wavLayout->addWidget(labNotAvailable);
    wavLayout->addStretch();

    tsMP3 = new QWidget;
    tsMP3->setObjectName(QStringLiteral("tsMP3"));
    auto* mp3Layout = new QFormLayout(tsMP3);
    mp3Layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cbMP3Freq = addComboBox(mp3Layout, labMP3Freq, "labMP3Freq", "cbMP3Freq");
    cbMP3Mode = addComboBox(mp3Layout, labMP3Mode, "labMP3Mode", "cbMP3Mode");
    cbMP3Bitrate = addComboBox(mp3Layout, labMP3Bitrate, "labMP3Bitrate", "cbMP3Bitrate");
    for (const int rate : options::mp3SampleRates())
        cbMP3Freq->addItem(QString::number(rate), rate);
    // These items carry no data: the position is the mode. showOptions selects by the enum's
    // number and cbMP3ModeChange takes index 0 as mono, so the order must stay.
    for (const auto mode : {Mp3Mode::Mono, Mp3Mode::Stereo})
        cbMP3Mode->addItem(options::mp3ModeText(mode));
    cbReplayGain = addComboBox(mp3Layout, labReplayGain, "labReplayGain", "cbReplayGain");
    // Listed in the order of the caption keys counted from ReplayGainOff; the handler stores the
    // item's data.
    for (const auto gain : {ReplayGain::Off, ReplayGain::Track, ReplayGain::Album})
        cbReplayGain->addItem(QString(), int(gain));
    cbGapless = new QCheckBox;
    cbGapless->setObjectName(QStringLiteral("cbGapless"));
    mp3Layout->addRow(cbGapless);
    cbCopyAllTags = new QCheckBox;
    cbCopyAllTags->setObjectName(QStringLiteral("cbCopyAllTags"));
    mp3Layout->addRow(cbCopyAllTags);
    connect(cbCopyAllTags, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.conversion.allTags = on; });

    pcFormats = new QStackedWidget;
    pcFormats->setObjectName(QStringLiteral("pcFormats"));
    // Each page must sit at the index that equals its button's id, as the two connections below
    // use one for the other.
    pcFormats->insertWidget(WavPage, tsWAV);
    pcFormats->insertWidget(Mp3Page, tsMP3);
    pcFormats->setCurrentIndex(Mp3Page);
    FFormatButtons->button(Mp3Page)->setChecked(true);
    // A click turns the page, and a page turned by code checks its button. The two do not chase
    // each other, because idClicked is not emitted by setChecked.
    connect(FFormatButtons, &QButtonGroup::idClicked, pcFormats, &QStackedWidget::setCurrentIndex);
    connect(pcFormats, &QStackedWidget::currentChanged, this,
            [this](int page) { FFormatButtons->button(page)->setChecked(true); });

    auto* layout = new QVBoxLayout(tsFormats);
    layout->addLayout(buttons);
    layout->addWidget(pcFormats, 1);

    // Only what the user picks runs these; the dialog's own updates of the lists do not.
    connect(cbMP3Freq, &QComboBox::activated, this, &TfmOptions::cbMP3FreqChange);
    connect(cbMP3Mode, &QComboBox::activated, this, &TfmOptions::cbMP3ModeChange);
    connect(cbMP3Bitrate, &QComboBox::activated, this, &TfmOptions::cbMP3BitrateChange);
    // Unlike activated, toggled is also emitted when code changes the box, which is why
    // showOptions blocks this one.
    connect(cbGapless, &QCheckBox::toggled, this,
            [this](bool on) { FOptions.conversion.mp3.gapless = on; });
    connect(cbReplayGain, &QComboBox::activated, this, [this](int index) {
        FOptions.conversion.mp3.replayGain = ReplayGain(cbReplayGain->itemData(index).toInt());
    });
    return tsFormats;
}

// Copies the record into the controls. Items are looked up by their data, so a value that is not
// listed gives index -1 and a box with nothing selected.
void TfmOptions::showOptions() {
    // Without these blocks the handlers would write back while the record is being shown. A count
    // of 16 in a list that ends at 8 would select -1, whose missing data reads as 0, and so
    // overwrite the 16.
    const QSignalBlocker blockReset(cbResetStatus), blockClear(cbAutoClear),
        blockFinish(cbShowFinishMessage), blockUnicode(cbSaveUnicodeTag),
        blockAtOnce(cbFilesAtOnce), blockChapters(cbBookChapters), blockKeep(cbKeepFolders),
        blockExisting(cbExistingOutput), blockNames(cbNameOutputs), blockCovers(cbCopyCovers),
        blockPortable(cbPortableNames), blockGapless(cbGapless), blockGain(cbReplayGain),
        blockAllTags(cbCopyAllTags);
    cbResetStatus->setChecked(FOptions.resetStatus);
    cbAutoClear->setChecked(FOptions.autoClear);
    cbShowFinishMessage->setChecked(FOptions.showFinishMessage);
    cbSaveUnicodeTag->setChecked(FOptions.conversion.unicodeTags);
    cbFilesAtOnce->setCurrentIndex(cbFilesAtOnce->findData(FOptions.filesAtOnce));
    cbBookChapters->setCurrentIndex(cbBookChapters->findData(int(FOptions.conversion.chapters)));
    cbKeepFolders->setChecked(FOptions.keepFolderTree);
    cbExistingOutput->setCurrentIndex(cbExistingOutput->findData(int(FOptions.existingOutput)));
    cbNameOutputs->setCurrentIndex(cbNameOutputs->findData(FOptions.nameFromTags));
    // Not blocked: if the text changes, the handler stores the same text again and redoes the
    // example.
    edNamePattern->setText(FOptions.namePattern);
    cbCopyCovers->setChecked(FOptions.copyFolderPictures);
    cbPortableNames->setCurrentIndex(cbPortableNames->findData(int(FOptions.portableNames)));
    cbMP3Freq->setCurrentIndex(cbMP3Freq->findData(FOptions.conversion.mp3.sampleRate));
    // By position, since the mode items have no data.
    cbMP3Mode->setCurrentIndex(int(FOptions.conversion.mp3.mode));
    cbGapless->setChecked(FOptions.conversion.mp3.gapless);
    cbReplayGain->setCurrentIndex(cbReplayGain->findData(int(FOptions.conversion.mp3.replayGain)));
    cbCopyAllTags->setChecked(FOptions.conversion.allTags);
    fillBitrates();
    // Still needed after setText, which emits nothing when the text is unchanged, for example when
    // the pattern is empty; the naming choice was set with its signals blocked.
    showExample();
}

// The bitrates on offer depend on the sampling rate, so the list is rebuilt from the rate in
// FOptions each time that changes.
void TfmOptions::fillBitrates() {
    const QSignalBlocker block(cbMP3Bitrate);
    cbMP3Bitrate->clear();
    for (const int bitrate : options::mp3Bitrates(FOptions.conversion.mp3.sampleRate))
        cbMP3Bitrate->addItem(QString::number(bitrate), bitrate);
    // Selects from the record rather than keeping the first item, which became current on being
    // added. A bitrate the list lacks shows as no selection.
    cbMP3Bitrate->setCurrentIndex(cbMP3Bitrate->findData(FOptions.conversion.mp3.bitrate));
}

// Can be called again whenever another language is loaded; it replaces captions only and leaves
// the selections as they are.
void TfmOptions::applyLanguage() {
    applyTexts(i18n::text);
}

// Takes the source of the texts as a function, so the built-in table and the loaded language go
// through the same assignments. A new control needs its caption set here, or it stays blank.
void TfmOptions::applyTexts(const std::function<QString(int key)>& text) {
    setWindowTitle(text(TextKey::OptionsTitle));
    pc->setTabText(pc->indexOf(tsGeneral), text(TextKey::GeneralPage));
    pc->setTabText(pc->indexOf(tsFormats), text(TextKey::OutputFormatsPage));
    // Comes after the tab captions, from which it takes the name of the page now shown.
    pc->setAccessibleName(withoutMnemonic(pc->tabText(pc->currentIndex())));
    setCaption(cbResetStatus, text(TextKey::ResetStatusOnConvert));
    setCaption(cbAutoClear, text(TextKey::AutoClearAfterConversion));
    setCaption(cbShowFinishMessage, text(TextKey::ShowFinishMessage));
    setHint(cbShowFinishMessage, text(TextKey::ShowFinishMessageHint));
    setCaption(cbSaveUnicodeTag, text(TextKey::SaveUnicodeTags));
    setHint(cbSaveUnicodeTag, text(TextKey::SaveUnicodeTagsHint));
    setCaption(cbCopyAllTags, text(TextKey::CopyEveryTag));
    setHint(cbCopyAllTags, text(TextKey::CopyEveryTagHint));
    labNotAvailable->setText(text(TextKey::NoAdditionalOptions));
    cbFilesAtOnce->setItemText(0, text(TextKey::FilesAtOnceAuto));
    setHint(cbFilesAtOnce, text(TextKey::FilesAtOnceHint));
    for (int item = 0; item < 3; ++item)
        cbBookChapters->setItemText(item, text(TextKey::BookChaptersKept + item));
    setHint(cbBookChapters, text(TextKey::BookChaptersHint));
    gbOutputFiles->setTitle(text(TextKey::OutputFiles));
    gbOutputFiles->setAccessibleName(text(TextKey::OutputFiles));
    setCaption(cbKeepFolders, text(TextKey::KeepFolders));
    setHint(cbKeepFolders, text(TextKey::KeepFoldersHint));
    // Captions by offset: in the built-in table "Replace it" is 1375, so item 2 gets 1377, "Keep
    // both".
    for (int item = 0; item < 3; ++item)
        cbExistingOutput->setItemText(item, text(TextKey::ExistingOutputReplace + item));
    cbExistingOutput->setItemText(3, text(TextKey::ExistingOutputUpdate));
    setHint(cbExistingOutput, text(TextKey::ExistingOutputUpdateHint));
    for (int item = 0; item < 2; ++item)
        cbNameOutputs->setItemText(item, text(TextKey::NameOutputsAsInput + item));
    setHint(cbNameOutputs, text(TextKey::NameOutputsHint));
    edNamePattern->setAccessibleName(text(TextKey::NamePattern));
    setHint(edNamePattern, text(TextKey::NamePatternHint));
    setCaption(cbCopyCovers, text(TextKey::CopyCovers));
    setHint(cbCopyCovers, text(TextKey::CopyCoversHint));
    for (int item = 0; item < 3; ++item)
        cbPortableNames->setItemText(item, text(TextKey::PortableNamesAutomatic + item));
    setHint(cbPortableNames, text(TextKey::PortableNamesHint));
    setCaption(cbGapless, text(TextKey::Gapless));
    setHint(cbGapless, text(TextKey::GaplessHint));
    // Item n takes the nth key after "Off": in the built-in table that is 1413, so item 1 gets
    // 1414, "Track".
    for (int item = 0; item < cbReplayGain->count(); ++item)
        cbReplayGain->setItemText(item, text(TextKey::ReplayGainOff + item));
    // The joined text is split once by setHint: if the first hint has a bar, the sentence about
    // albums lands in the status tip only.
    setHint(cbReplayGain,
            text(TextKey::ReplayGainHint) + u' ' + text(TextKey::ReplayGainAlbumHint));
    const std::pair<QLabel*, int> labels[] = {
        {labMP3Freq, 92},       {labMP3Mode, 93},         {labMP3Bitrate, 94},
        {labFilesAtOnce, 1340}, {labBookChapters, 1343},  {labExistingOutput, 1374},
        {labNameOutputs, 1379}, {labPortableNames, 1430}, {labReplayGain, 1412}};
    // One text serves both the label and its list, since a combo box has no caption of its own to
    // be read out. A label listed here must have a buddy.
    for (const auto& [label, key] : labels) {
        label->setText(text(key));
        label->buddy()->setAccessibleName(withoutMnemonic(text(key)));
    }
    setCaption(btnOK, text(TextKey::Ok));
    setHint(btnOK, text(TextKey::OkHint));
    // The example's wording depends on the language too, so it is made again after a change.
    showExample();
}

// Lets other code change this setting while the dialog exists. Record and box are set together, or
// the destructor would save a value other than the one shown; finishMessageConfirmed is not
// emitted.
void TfmOptions::setShowFinishMessage(bool show) {
    FOptions.showFinishMessage = show;
    const QSignalBlocker block(cbShowFinishMessage);
    cbShowFinishMessage->setChecked(show);
}

void TfmOptions::showFormatPage(int formatIndex) {
    pc->setCurrentWidget(tsFormats);
    // Any other index still opens the formats tab but leaves the sub-page as it was. The matching
    // button is checked through the stack's currentChanged.
    if (formatIndex == WavPage || formatIndex == Mp3Page)
        pcFormats->setCurrentIndex(formatIndex);
}

// Reads no controls: their handlers have kept FOptions up to date, so the record is written as it
// stands.
void TfmOptions::saveSettings() const {
    platform::SettingsStore settings(platform::kProgramSettingsKey);
    FOptions.write(settings);
}

void TfmOptions::showEvent(QShowEvent* event) {
    // Opens centred on the window it belongs to, wherever it was moved before.
    if (!event->spontaneous() && parentWidget()) {
        // The parent may be a widget inside a window, so its top-level window is used. An owner at
        // (100, 100) sized 800 by 600 has its centre at (499, 399); a frame of 420 by 360 then
        // goes to (290, 220). Shows that come from the window system, such as restoring a
        // minimised dialog, leave the position alone.
        const QRect owner = parentWidget()->window()->frameGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(owner.center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

// Only OK announces the choice about the finish message, and it does so before accept hides the
// dialog. Storing is left to the destructor.
void TfmOptions::btnOKClick() {
    Q_EMIT finishMessageConfirmed(cbShowFinishMessage->isChecked());
    accept();
}

// The rate must be set first, because fillBitrates reads both the rate and the bitrate to select
// from the record.
void TfmOptions::cbMP3FreqChange(int index) {
    FOptions.setSampleRate(cbMP3Freq->itemData(index).toInt());
    fillBitrates();
}

void TfmOptions::cbMP3ModeChange(int index) {
    FOptions.conversion.mp3.mode = index == 0 ? Mp3Mode::Mono : Mp3Mode::Stereo;
}

// Uses the item's data, as the same position can mean another bitrate once the frequency has
// changed.
void TfmOptions::cbMP3BitrateChange(int index) {
    FOptions.setBitrate(cbMP3Bitrate->itemData(index).toInt());
}
