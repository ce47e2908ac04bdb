/*
 * Builds the About dialog: a white raised panel holding the picture, the version, the licence
 * notice and the addresses, with three oval buttons beneath it. layOut places the controls through
 * two DesignLayouts, one inside the panel and one for the dialog. Clicks on the buttons and on the
 * labels' links all end in Shell(), so a launcher installed with SetShell receives every opening.
 * The Support button and the mail link share supportMail as their one target.
 */
#include "dialogs/InfoUnit.h"

#include "BuildConfig.h"
#include "dialogs/DesignLayout.h"
#include "dialogs/OvalButton.h"
#include "dialogs/ShellLauncher.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace {

// Client height 379 is the oval row's top 346 plus its height 31, with 2 pixels below; the panel
// ends at 1 + 341 = 342, leaving 4 pixels above the ovals.
constexpr QSize kClientSize(329, 379);
constexpr QSize kPanelSize(329, 341);
constexpr QRect kPanelPlace(1, 1, 329, 341);
constexpr QRect kImagePlace(21, 11, 137, 171);
constexpr QRect kVersionPlace(180, 60, 122, 26);
// Below the picture, as wide as the panel less the picture's margin on either side.
constexpr QRect kNoticePlace(21, 192, 287, 96);
constexpr QRect kAddressesPlace(21, 296, 287, 36);
constexpr int kOvalTop = 346;
// The same 64 by 31 that TOvalButton's sizeHint never goes below.
constexpr int kOvalWidth = 64;
constexpr int kOvalHeight = 31;
constexpr int kCloseLeft = 22;
// Website at 170 ends at 234, leaving 12 pixels before Support at 246, whose right edge 310 leaves
// 19 of the 329.
constexpr int kWebsiteLeft = 170;
constexpr int kSupportLeft = 246;

const char* const kLicenceAddress = "https://www.gnu.org/licenses/gpl-3.0.html";

TOvalButton* makeOvalButton(QWidget* parent, const QString& caption, const QString& hint) {
    auto* button = new TOvalButton(caption, parent);
    // Close passes an empty hint and so gets no tooltip.
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

// Both parts are HTML-escaped so that characters such as & or < in an address or caption are not
// read as markup.
QString Link(const QString& address, const QString& shown) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.toHtmlEscaped(), shown.toHtmlEscaped());
}

// Text a user can select and copy, whose links open as the buttons do.
QLabel* makeNoticeLabel(QWidget* parent, const QString& html) {
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Links answer the mouse only: nothing in the About box answers Enter.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                   Qt::LinksAccessibleByMouse);
    // Kept false so that a click emits linkActivated and reaches openLink; otherwise the label
    // would open the link itself, bypassing Shell().
    label->setOpenExternalLinks(false);
    label->setFont(QFont(QStringLiteral("Arial"), 8));
    return label;
}

QRect OvalPlace(int left) {
    return {left, kOvalTop, kOvalWidth, kOvalHeight};
}

} // namespace

TInfoForm::TInfoForm(QWidget* parent) : ButtonlessKeysDialog(parent) {
    setWindowTitle(QStringLiteral("About Corvendi..."));
    setAccessibleName(QStringLiteral("About Corvendi..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("Arial"), 9));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setContentsMargins(1, 1, 1, 1);
    // A Window colour paints only with autoFill turned on below; the two together give the panel
    // its white face.
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/product.jpg")));
    Image1->setAccessibleName(QStringLiteral("Corvendi"));

    // CORVENDI_VERSION must expand to a string literal, since it is joined to the caption at
    // compile time.
    Label4 = new QLabel(QStringLiteral("Version " CORVENDI_VERSION), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setFont(QFont(QStringLiteral("Arial"), 8));

    // The licence asks an interactive program to show this notice.
    LegalNotice = makeNoticeLabel(
        Panel1, QStringLiteral("Copyright (C) %1<br>This program comes with ABSOLUTELY NO "
                               "WARRANTY. It is free software: you may redistribute it and/or "
                               "modify it under the terms of the GNU General Public License, "
                               "version 3 or (at your option) any later version: %2")
                    .arg(QStringLiteral(CORVENDI_COPYRIGHT).toHtmlEscaped(),
                         Link(QLatin1String(kLicenceAddress), QLatin1String(kLicenceAddress))));
    LegalNotice->setObjectName(QStringLiteral("LegalNotice"));
    // The addresses as text too: a desktop without a mail program opens nothing on Support.
    Addresses = makeNoticeLabel(
        Panel1,
        QStringLiteral("Website: %1<br>Support: %2")
            .arg(Link(QStringLiteral(CORVENDI_HOMEPAGE_URL), QStringLiteral(CORVENDI_HOMEPAGE_URL)),
                 Link(QString::fromLatin1(supportMail()), QStringLiteral(CORVENDI_SUPPORT_EMAIL))));
    Addresses->setObjectName(QStringLiteral("Addresses"));

    BitBtn3 = makeOvalButton(this, QStringLiteral("Close"), QString());
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    OvalButton2 =
        makeOvalButton(this, QStringLiteral("Website"), QStringLiteral("Visit the homepage"));
    OvalButton2->setObjectName(QStringLiteral("OvalButton2"));
    OvalButton1 =
        makeOvalButton(this, QStringLiteral("Support"), QStringLiteral("Get support by e-mail"));
    OvalButton1->setObjectName(QStringLiteral("OvalButton1"));
    layOut();

    connect(BitBtn3, &QAbstractButton::clicked, this, &TInfoForm::BitBtn3Click);
    connect(OvalButton2, &QAbstractButton::clicked, this, &TInfoForm::OvalButton2Click);
    connect(OvalButton1, &QAbstractButton::clicked, this, &TInfoForm::OvalButton1Click);
    connect(LegalNotice, &QLabel::linkActivated, this, &TInfoForm::openLink);
    connect(Addresses, &QLabel::linkActivated, this, &TInfoForm::openLink);
}

// The design's places, grown to the texts: the panel grows with the notice, and Website and
// Support stay at the right edge.
void TInfoForm::layOut() {
    auto* panel = new DesignLayout(Panel1, kPanelSize);
    panel->addControl(Image1, kImagePlace);
    panel->addControl(Label4, kVersionPlace);
    const auto wrapped = DesignLayout::KeepWidth | DesignLayout::FillToRightMargin;
    panel->addControl(LegalNotice, kNoticePlace, wrapped);
    panel->addControl(Addresses, kAddressesPlace, wrapped);

    auto* layout = new DesignLayout(this, kClientSize);
    layout->setCaptionButtons(1);
    layout->addControl(Panel1, kPanelPlace, DesignLayout::FillToRightMargin);
    // Close keeps its left place, while Website and Support follow the right edge as the panel
    // widens the dialog.
    layout->addControl(BitBtn3, OvalPlace(kCloseLeft));
    layout->addControl(OvalButton2, OvalPlace(kWebsiteLeft), DesignLayout::KeepRightMargin);
    layout->addControl(OvalButton1, OvalPlace(kSupportLeft), DesignLayout::KeepRightMargin);
    // The dialog takes the layout's computed size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();
}

// The address macro is appended as raw bytes, with no percent-encoding.
QByteArray TInfoForm::supportMail() {
    // The subject goes out with its blank as it is; the e-mail program reads it that way.
    return QByteArray("mailto:") + CORVENDI_SUPPORT_EMAIL + "?subject=Corvendi Help";
}

void TInfoForm::openLink(const QString& address) {
    // Any mailto link is answered with supportMail's target, so the subject is added; anything
    // else, here the licence link, goes to Shell() as UTF-8.
    if (address.startsWith(QLatin1String("mailto:")))
        OvalButton1Click();
    else if (address == QLatin1String(CORVENDI_HOMEPAGE_URL))
        OvalButton2Click();
    else
        Shell().open(address.toUtf8());
}

void TInfoForm::BitBtn3Click() {
    // Ends the dialog with kClosedResult; Website and Support leave it open.
    done(kClosedResult);
}

void TInfoForm::OvalButton2Click() {
    Shell().open(CORVENDI_HOMEPAGE_URL);
}

void TInfoForm::OvalButton1Click() {
    Shell().open(supportMail());
}
