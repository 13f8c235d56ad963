// File > Language with the shipped language files: the switch reaches every window at once (the
// main window with its list, the options dialog, the finish dialog, the progress window, the
// update component), windows made later show the new language, and a switch during a run keeps
// the run's own captions.

#include "app/main_window.h"
#include "app/window_parts.h"
#include "conversion/input_list.h"
#include "conversion/progress/progress_bar_manager.h"
#include "conversion/progress/progress_form.h"
#include "conversion/ui/finish_dialog.h"
#include "i18n/lang_texts.h"
#include "i18n/language_file.h"
#include "options/options_dialog.h"
#include "update/update_version.h"
#include "util/ui/link_label.h"

#include "run_once_when.h"
#include "test_home.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace {

QString shippedFolder() {
    return qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
}

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

// A shipped language file on its own, to say what the windows must show.
i18n::LangTexts shipped(const QString& language) {
    i18n::LangTexts texts;
    if (!i18n::loadLanguageFile(shippedFolder(), language, texts))
        qFatal("cannot read the shipped %s", qPrintable(language));
    return texts;
}

struct Shown {
    const char* where;
    int key;
    std::function<QString(Tfm&)> text;
};

QString header(Tfm& w, int column) {
    return w.tree->model()->headerData(column, Qt::Horizontal).toString();
}

QString cell(Tfm& w, int column) {
    return w.tree->model()->index(0, column).data().toString();
}

// One caption or text of each kind in every window the switch must reach.
const std::vector<Shown> kShown = {
    {"File menu", 44, [](Tfm& w) { return w.mnFile->title(); }},
    {"Add Files", 5, [](Tfm& w) { return w.mnAddFiles->text(); }},
    {"Convert", 39, [](Tfm& w) { return w.mnConvert->text(); }},
    {"Check new version", 1050, [](Tfm& w) { return w.mnCheckNewVersion->text(); }},
    {"input group", 13, [](Tfm& w) { return w.gbInputFiles->title(); }},
    {"output folder choice", 24, [](Tfm& w) { return w.rbSpecifyFolder->text(); }},
    {"Setup", 37, [](Tfm& w) { return w.btnSetup->text(); }},
    {"more formats link", 159, [](Tfm& w) { return w.LinkMoreFormats->text(); }},
    {"Filename header", 15, [](Tfm& w) { return header(w, InputList::ColumnFileName); }},
    {"Duration header", 164, [](Tfm& w) { return header(w, InputList::ColumnDuration); }},
    {"status of an entry", 17, [](Tfm& w) { return cell(w, InputList::ColumnStatus); }},
    {"options caption", 87, [](Tfm& w) { return w.fmOptions->windowTitle(); }},
    {"options page", 91,
     [](Tfm& w) {
         return w.fmOptions->pc->tabText(w.fmOptions->pc->indexOf(w.fmOptions->tsFormats));
     }},
    {"options check box", 108, [](Tfm& w) { return w.fmOptions->cbResetStatus->text(); }},
    {"options MP3 label", 92, [](Tfm& w) { return w.fmOptions->labMP3Freq->text(); }},
    {"finish caption", 136, [](Tfm& w) { return w.fmResult->windowTitle(); }},
    {"finish check box", 137, [](Tfm& w) { return w.fmResult->cbShowMessage->text(); }},
    {"finish Open Folder", 134, [](Tfm& w) { return w.fmResult->btnOpenFolder->text(); }},
    {"progress Pause", 1087, [](Tfm&) { return ProgressForm()->btnPause->text(); }},
    {"progress Minimize", 1090, [](Tfm&) { return ProgressForm()->btnMinimize->text(); }},
    {"check dialog caption", 1069,
     [](Tfm& w) { return w.UpdateVersion->LanguageStrings().FormCaption; }},
    {"check period", 1083,
     [](Tfm& w) { return w.UpdateVersion->CheckPeriodList().item(2).Caption; }},
};

} // namespace

class LanguageSwitchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_; // the program's data folder with the shipped files
    std::unique_ptr<Tfm> window_;
    QStringList messages_;

    Tfm& makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.programFolder = data_->path() + u'/';
        s.arguments.clear();
        // The finish dialog is answered at once.
        s.execDialog = [](QDialog& dialog) {
            if (auto* finish = qobject_cast<TfmResult*>(&dialog))
                finish->btnOK->click();
            return int(QDialog::Accepted);
        };
        window_ = std::make_unique<Tfm>(s);
        attachOptionsAndPreview(*window_);
        return *window_;
    }

    // Chooses a language as the user does, in File > Language.
    void choose(Tfm& w, const QString& language) {
        for (QAction* item : std::as_const(w.FLanguageItems)) {
            if (item->text() == language) {
                item->trigger();
                return;
            }
        }
        QFAIL(qPrintable("no menu item " + language));
    }

    void verifyShown(Tfm& w, const QString& language) {
        const i18n::LangTexts expected = shipped(language);
        for (const Shown& shown : kShown)
            QVERIFY2(shown.text(w) == expected.text(shown.key),
                     qPrintable(QStringLiteral("%1 %2: \"%3\"")
                                    .arg(language, QLatin1String(shown.where), shown.text(w))));
    }

    // Runs `action` once, from inside the run, as soon as `when` holds.
    void during(std::function<bool()> when, std::function<void()> action) {
        runOnceWhen(window_.get(), std::move(when), std::move(action));
    }

    QString copyOf(const QString& fixtureName, const QString& name) {
        const QString path = data_->filePath(name);
        if (!QFile::copy(fixture(fixtureName), path))
            qFatal("cannot copy fixture %s", qPrintable(fixtureName));
        return path;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && data_->isValid());
        for (const char* language : {"English", "German", "Russian"}) {
            const QString name = QLatin1String(language) + QStringLiteral(".lng");
            QVERIFY(QFile::copy(shippedFolder() + name, data_->filePath(name)));
        }
        messages_.clear();
        i18n::langTexts().clear();
    }

    void cleanup() {
        window_.reset();
        FreeProgressForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    void everyWindowFollowsGermanThenRussianAndBackToEnglish() {
        Tfm& w = makeWindow();
        QVERIFY(w.SetLanguage(w.FLanguage));
        w.addChosenFiles({copyOf("aac_stereo_44100.m4a", "song.m4a")});
        ProgressForm(); // the progress window is open before the switch
        verifyShown(w, QStringLiteral("English"));
        QCOMPARE(w.mnFile->title(), QStringLiteral("&File"));

        for (const char* name : {"German", "Russian"}) {
            const QString language = QString::fromLatin1(name);
            choose(w, language);
            verifyShown(w, language);
            QCOMPARE(w.FLanguage, language);
            QCOMPARE(w.UpdateVersion->Language(), language);
            QVERIFY(w.mnProgramHelp->isEnabled());
        }
        QCOMPARE(w.mnFile->title(), QStringLiteral("&Файл"));

        // A progress window made after the switch starts in the language too.
        FreeProgressForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ProgressForm()->btnStop->text(), QStringLiteral("Остановить"));

        choose(w, QStringLiteral("English"));
        verifyShown(w, QStringLiteral("English"));
        QCOMPARE(w.UpdateVersion->Language(), QStringLiteral("English"));
        QCOMPARE(messages_, QStringList());
    }

    void aSwitchDuringARunKeepsTheRunsCaptions() {
        Tfm& w = makeWindow();
        QVERIFY(w.SetLanguage(w.FLanguage));
        w.addChosenFiles(
            {copyOf("alac16.m4a", "one.m4a"), copyOf("aac_stereo_44100.m4a", "two.m4a")});
        w.cbOutputFormat->setCurrentIndex(0); // WAV
        w.setOutputFolderIndex(0);
        const i18n::LangTexts german = shipped(QStringLiteral("German"));
        QString convertDuringRun, pauseWhilePaused, progressCaption, progressStatus;
        during([&w] { return w.FCurrentNode == 1; },
               [&] {
                   TfmProgressForm* form = ProgressForm();
                   form->btnPause->click();
                   choose(w, QStringLiteral("German"));
                   convertDuringRun = w.mnConvert->text();
                   pauseWhilePaused = form->btnPause->text();
                   progressCaption = form->windowTitle();
                   progressStatus = form->lblStatus->text();
                   form->btnStop->click();
               });
        w.btnConvertClick();
        QCOMPARE(convertDuringRun, german.text(57));
        QCOMPARE(pauseWhilePaused, german.text(1088));
        QCOMPARE(progressCaption, german.text(1091));
        QCOMPARE(progressStatus, QStringLiteral("two.m4a wird nach WAV konvertiert"));
        // Once the run is over the idle caption is back, in the new language.
        QCOMPARE(w.mnConvert->text(), german.text(39));
        QCOMPARE(cell(w, InputList::ColumnStatus), german.text(18));
    }
};

QTEST_MAIN(LanguageSwitchTest)
#include "language_switch_test.moc"
