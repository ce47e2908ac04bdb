// The About box: its look, its links to the desktop, and that it answers the mouse only.

#include "BuildConfig.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/InfoUnit.h"
#include "dialogs/OvalButton.h"
#include "dialogs/ShellLauncher.h"
#include "research/ResearchHost.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "support/DesignPlaces.h"
#include "support/FakeServices.h"
#include "support/ModalDialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Records each target the box hands to the shell instead of opening it, so tests can compare the
// list in order.
class RecordingShell final : public ShellLauncher {
public:
    void open(const QByteArray& target) override { opened.append(target); }
    QList<QByteArray> opened;
};

} // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        services_ = std::make_unique<FakeServices>();
        CreateForms();
    }
    // The forms are destroyed before the fake services are reset, the reverse of their creation
    // order.
    void cleanupTestCase() {
        DestroyForms();
        services_.reset();
    }
    // Runs after each test, so no shell, supply lookup or open dialog carries over into the next
    // one.
    void cleanup() {
        SetShell(nullptr);
        Form1->researchSession().setSupplyLookup(nullptr);
        modal::closeAllDialogs();
    }

    void showsPictureVersionAndButtons() {
        QCOMPARE(InfoForm->windowTitle(), QStringLiteral("About Corvendi..."));
        // The design's size, or larger where the texts need more in the interface font.
        QVERIFY(InfoForm->width() >= 329 && InfoForm->height() >= 379);
        // Equal minimum and maximum sizes keep the box from being resized.
        QCOMPARE(InfoForm->minimumSize(), InfoForm->maximumSize());
        QVERIFY(InfoForm->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!InfoForm->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!InfoForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        // The picture comes from the resources and needs the JPEG reader at run time.
        const QPixmap picture = InfoForm->Image1->pixmap();
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), QSize(137, 171));
        // A grayscale picture fails, so the colours must survive loading.
        QVERIFY(!picture.toImage().isGrayscale());
        QCOMPARE(InfoForm->Image1->geometry(), QRect(21, 11, 137, 171));
        QCOMPARE(InfoForm->Label4->text(), QStringLiteral("Version 2.0"));
        QCOMPARE(InfoForm->Label4->alignment(), Qt::AlignCenter);

        struct Expected {
            TOvalButton* button;
            const char* caption;
            int left;
            const char* hint;
        };
        // BitBtn3's hint is empty, so it must have no tooltip.
        const Expected buttons[] = {
            {InfoForm->BitBtn3, "Close", 22, ""},
            {InfoForm->OvalButton2, "Website", 170, "Visit the homepage"},
            {InfoForm->OvalButton1, "Support", 246, "Get support by e-mail"}};
        for (const Expected& expected : buttons) {
            QCOMPARE(expected.button->text(), QString::fromLatin1(expected.caption));
            QCOMPARE(expected.button->accessibleName(), QString::fromLatin1(expected.caption));
            QVERIFY_DESIGN_PLACE(expected.button, QRect(expected.left, 346, 64, 31));
            QCOMPARE(expected.button->toolTip(), QString::fromLatin1(expected.hint));
            QCOMPARE(expected.button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(expected.button->font().bold());
            // NoFocus keeps every button out of the Tab chain, which
            // keyboardReachesNoButtonAndClosesNothing relies on.
            QCOMPARE(expected.button->focusPolicy(), Qt::NoFocus);
        }
    }

    void websiteAndSupportHandTheShellTheirAddresses() {
        RecordingShell shell;
        SetShell(&shell);
        bool stayedOpen = false;
        modal::execWith(InfoForm, [&] {
            // (32, 15) lies near the middle of a 64 by 31 button, inside the oval; Website and
            // Support are clicked first and the box must still be open afterwards.
            QTest::mouseClick(InfoForm->OvalButton2, Qt::LeftButton, {}, QPoint(32, 15));
            QTest::mouseClick(InfoForm->OvalButton1, Qt::LeftButton, {}, QPoint(32, 15));
            stayedOpen = InfoForm->isVisible();
            QTest::mouseClick(InfoForm->BitBtn3, Qt::LeftButton, {}, QPoint(32, 15));
        });
        // stayedOpen was read before BitBtn3's click, so it shows that Website and Support leave
        // the box open.
        QVERIFY(stayedOpen);
        QVERIFY(!InfoForm->isVisible());
        QCOMPARE(InfoForm->result(), 3);
        const QList<QByteArray> expected = {
            QByteArray(CORVENDI_HOMEPAGE_URL),
            QByteArray("mailto:" CORVENDI_SUPPORT_EMAIL "?subject=Corvendi Help")};
        // The shell must have received the homepage, then the support mail with its subject, in
        // click order and nothing more.
        QCOMPARE(shell.opened, expected);
    }

    void ovalButtonsAnswerOnlyInsideTheOval() {
        RecordingShell shell;
        SetShell(&shell);
        modal::execWith(InfoForm, [&] {
            // The corner of the bounding box lies outside the oval.
            QTest::mouseClick(InfoForm->OvalButton2, Qt::LeftButton, {}, QPoint(1, 1));
            // A corner click on BitBtn3 must not close the box either.
            QTest::mouseClick(InfoForm->BitBtn3, Qt::LeftButton, {}, QPoint(1, 1));
            QVERIFY(InfoForm->isVisible());
            QVERIFY(shell.opened.isEmpty());
            // click() needs no mouse position, so it closes the box and ends execWith.
            InfoForm->BitBtn3->click();
        });
        QVERIFY(!InfoForm->isVisible());
    }

    // The licence's notice, and the addresses as text a user can select and copy.
    void showsTheLegalNoticeAndTheAddressesAsText() {
        const QString notice = InfoForm->LegalNotice->text();
        const char* const parts[] = {"Copyright (C) " CORVENDI_COPYRIGHT,
                                     "This program comes with ABSOLUTELY NO WARRANTY",
                                     "free software",
                                     "GNU General Public License",
                                     "version 3 or (at your option) any later",
                                     "https://www.gnu.org/licenses/gpl-3.0.html"};
        for (const char* part : parts)
            QVERIFY2(notice.contains(QString::fromUtf8(part)), part);
        const QString addresses = InfoForm->Addresses->text();
        // Each address must be shown text between '>' and '<', not only a link's target.
        QVERIFY(addresses.contains(QStringLiteral(">" CORVENDI_HOMEPAGE_URL "<")));
        QVERIFY(addresses.contains(QStringLiteral(">" CORVENDI_SUPPORT_EMAIL "<")));
        for (QLabel* label : {InfoForm->LegalNotice, InfoForm->Addresses}) {
            const Qt::TextInteractionFlags flags = label->textInteractionFlags();
            QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
            QVERIFY(flags.testFlag(Qt::LinksAccessibleByMouse));
            QVERIFY(!flags.testFlag(Qt::LinksAccessibleByKeyboard)); // Enter presses nothing
            // Without openExternalLinks, an activated link goes only through linkActivated, whose
            // handling linksOpenWhatTheButtonsOpen checks.
            QVERIFY(!label->openExternalLinks());
        }
        modal::execWith(InfoForm, [&] {
            QTextDocument shown;
            shown.setHtml(InfoForm->Addresses->text());
            // characterCount includes the document's final paragraph separator, hence the -1,
            // which selects all shown text.
            InfoForm->Addresses->setSelection(0, shown.characterCount() - 1);
            const QString selected = InfoForm->Addresses->selectedText();
            QVERIFY2(selected.contains(QStringLiteral(CORVENDI_SUPPORT_EMAIL)),
                     qPrintable(selected));
            QVERIFY(selected.contains(QStringLiteral(CORVENDI_HOMEPAGE_URL)));
            // Below the picture, above the buttons, inside the panel.
            const QRect panel = InfoForm->Panel1->contentsRect();
            QVERIFY(InfoForm->LegalNotice->y() > InfoForm->Image1->geometry().bottom());
            QVERIFY(InfoForm->Addresses->y() > InfoForm->LegalNotice->geometry().bottom());
            QVERIFY(panel.contains(InfoForm->Addresses->geometry()));
            QVERIFY(InfoForm->Panel1->geometry().bottom() < InfoForm->BitBtn3->y());
            InfoForm->BitBtn3->click();
        });
    }

    // A click on an address does what its button does; the licence's address opens as it is.
    void linksOpenWhatTheButtonsOpen() {
        RecordingShell shell;
        SetShell(&shell);
        // The signals are emitted directly while the box is closed, so only the link handlers are
        // exercised.
        emit InfoForm->Addresses->linkActivated(QStringLiteral(CORVENDI_HOMEPAGE_URL));
        emit InfoForm->Addresses->linkActivated(
            QStringLiteral("mailto:" CORVENDI_SUPPORT_EMAIL "?subject=Corvendi Help"));
        emit InfoForm->LegalNotice->linkActivated(
            QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"));
        const QList<QByteArray> expected = {
            QByteArray(CORVENDI_HOMEPAGE_URL),
            QByteArray("mailto:" CORVENDI_SUPPORT_EMAIL "?subject=Corvendi Help"),
            QByteArray("https://www.gnu.org/licenses/gpl-3.0.html")};
        QCOMPARE(shell.opened, expected);
    }

    void keyboardReachesNoButtonAndClosesNothing() {
        RecordingShell shell;
        SetShell(&shell);
        bool stayedOpen = false;
        modal::execWith(InfoForm, [&] {
            // Four Tabs, one more than there are buttons, and focus must land on none of them.
            for (int i = 0; i < 4; ++i) {
                QTest::keyClick(InfoForm, Qt::Key_Tab);
                QWidget* focused = QApplication::focusWidget();
                QVERIFY(focused != InfoForm->BitBtn3 && focused != InfoForm->OvalButton1 &&
                        focused != InfoForm->OvalButton2);
            }
            QTest::keyClick(InfoForm, Qt::Key_Space);
            QTest::keyClick(InfoForm, Qt::Key_Return);
            QTest::keyClick(InfoForm, Qt::Key_Enter);
            // None of these keys may close the box or hand anything to the shell, Escape included.
            QTest::keyClick(InfoForm, Qt::Key_Escape);
            stayedOpen = InfoForm->isVisible();
            InfoForm->BitBtn3->click();
        });
        QVERIFY(stayedOpen);
        QVERIFY(shell.opened.isEmpty());
    }

    void closeBoxClosesAndTheBoxOpensAgain() {
        // Two rounds show that a box closed through its close box can be opened again.
        for (int round = 0; round < 2; ++round) {
            modal::execWith(InfoForm, [] { InfoForm->close(); });
            QVERIFY(!InfoForm->isVisible());
        }
    }

    void aboutDuringARunPausesItAndTheRunStopsAfterItsRow() {
        int rowsWhileOpen = -1;
        qsizetype valuesWhileOpen = -1;
        int rowsAfterWaiting = -1;
        bool stopRaised = false;
        bool opened = false;
        bool safetyFired = false;
        QTimer safety;
        safety.setSingleShot(true);
        // If the box never closes, this timer closes every dialog after 20 seconds, so the test
        // fails on safetyFired instead of hanging.
        connect(&safety, &QTimer::timeout, [&] {
            safetyFired = true;
            modal::closeAllDialogs();
        });

        // The box is chosen from the menu while the walk pumps messages inside its first
        // supply lookup, as a click would be handled at that moment.
        Form1->researchSession().setSupplyLookup([&](ResearchHost& host, const QByteArray&) {
            // Only the first lookup opens the box; every lookup answers "5".
            if (!opened) {
                opened = true;
                // The zero-delay timer fires inside host.pumpMessages below, so the menu is chosen
                // while the lookup is still running.
                QTimer::singleShot(0, Form1, [&] {
                    // The callback and the safety timer are set up before About1 is triggered, so
                    // both are in place while the box is open.
                    modal::whenShown(InfoForm, [&] {
                        rowsWhileOpen = Form1->Table->count();
                        valuesWhileOpen = Form1->Table->rowAt(0).values.size();
                        // Opening the box during a run must have raised StopRequested.
                        stopRaised = StopRequested;
                        QTest::qWait(200); // the run beneath does nothing meanwhile
                        rowsAfterWaiting = Form1->Table->count();
                        InfoForm->BitBtn3->click();
                    });
                    safety.start(20'000);
                    Form1->About1->trigger();
                });
                host.pumpMessages();
            }
            return QByteArray("5");
        });
        // Taken before the run, so the check below counts only this run's requests.
        const std::size_t searchesBefore = services_->server.requestCount();
        // A seed in capitals keeps its row (the walk lower-cases topics), so the row can be seen.
        SeedTopic = "Kites";
        // The checks below follow this click directly and expect a finished run.
        Form1->StartBitBtn->click();

        // opened shows the lookup ran; safetyFired being false shows the box was closed by
        // BitBtn3, not by the timer.
        QVERIFY(opened);
        QVERIFY(!safetyFired);
        // While the box was open there was one row, and the 200 ms wait added none.
        QCOMPARE(rowsWhileOpen, 1);
        QCOMPARE(valuesWhileOpen, 1); // only the Demand: the row was paused mid-way
        QVERIFY(stopRaised);
        QCOMPARE(rowsAfterWaiting, 1);
        QCOMPARE(services_->server.requestCount(), searchesBefore + 1); // the suggestion page
        // Once the box closed, the row was finished and the walk stopped.
        QCOMPARE(Form1->Table->count(), 1);
        QCOMPARE(Form1->Table->rowAt(0).topic, QByteArray("kites"));
        QCOMPARE(Form1->Table->rowAt(0).values.size(), 3);
        QCOMPARE(Form1->statusText(), QByteArray("Research Done!"));
    }

private:
    std::unique_ptr<FakeServices> services_;
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
