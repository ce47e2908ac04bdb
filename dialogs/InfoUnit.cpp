#include "dialogs/InfoUnit.h"

#include "BuildConfig.h"
#include "dialogs/OvalButton.h"
#include "dialogs/ShellLauncher.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace {

constexpr int kClientWidth = 329;
constexpr int kClientHeight = 379;
constexpr int kOvalTop = 346;
constexpr int kOvalWidth = 64;
constexpr int kOvalHeight = 31;

TOvalButton* makeOvalButton(QWidget* parent, const QString& caption, int left,
                            const QString& hint) {
    auto* button = new TOvalButton(caption, parent);
    button->setGeometry(left, kOvalTop, kOvalWidth, kOvalHeight);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

} // namespace

TInfoForm::TInfoForm(QWidget* parent) : ButtonlessKeysDialog(parent) {
    setWindowTitle(QStringLiteral("About Corvendi..."));
    setAccessibleName(QStringLiteral("About Corvendi..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(QFont(QStringLiteral("Arial"), 9));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(1, 1, 329, 341);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setContentsMargins(1, 1, 1, 1);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(21, 11, 137, 171);
    Image1->setPixmap(QPixmap(QStringLiteral(":/pictures/product.jpg")));
    Image1->setAccessibleName(QStringLiteral("Corvendi"));

    Label4 = new QLabel(QStringLiteral("Version " CORVENDI_VERSION), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(180, 60, 122, 26);
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setFont(QFont(QStringLiteral("Arial"), 8));

    BitBtn3 = makeOvalButton(this, QStringLiteral("Close"), 22, QString());
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    OvalButton2 =
        makeOvalButton(this, QStringLiteral("Website"), 170, QStringLiteral("Visit the homepage"));
    OvalButton2->setObjectName(QStringLiteral("OvalButton2"));
    OvalButton1 = makeOvalButton(this, QStringLiteral("Support"), 246,
                                 QStringLiteral("Get support by e-mail"));
    OvalButton1->setObjectName(QStringLiteral("OvalButton1"));

    connect(BitBtn3, &QAbstractButton::clicked, this, &TInfoForm::BitBtn3Click);
    connect(OvalButton2, &QAbstractButton::clicked, this, &TInfoForm::OvalButton2Click);
    connect(OvalButton1, &QAbstractButton::clicked, this, &TInfoForm::OvalButton1Click);
}

void TInfoForm::BitBtn3Click() {
    done(kClosedResult);
}

void TInfoForm::OvalButton2Click() {
    Shell().open(CORVENDI_HOMEPAGE_URL);
}

void TInfoForm::OvalButton1Click() {
    // The subject goes out with its blank as it is; the e-mail program reads it that way.
    Shell().open(QByteArray("mailto:") + CORVENDI_SUPPORT_EMAIL + "?subject=Corvendi Help");
}
