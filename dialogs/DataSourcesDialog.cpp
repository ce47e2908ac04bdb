#include "dialogs/DataSourcesDialog.h"

#include "BuildConfig.h"
#include "dataservice/ServiceHosts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The OAuth client a build may bring along, used where the user names none of their own.
const char* const kDefaultGoogleAdsClientId = CORVENDI_GOOGLE_ADS_CLIENT_ID;
const char* const kDefaultGoogleAdsClientSecret = CORVENDI_GOOGLE_ADS_CLIENT_SECRET;

const char* const kKeywordFileFilter =
    "Keyword exports (*.csv *.tsv *.txt *.xlsx *.zip);;All files (*)";

const char* const kFilesId = "files";
// The extra sources' keys in [signals], as the service names them in its status.
const char* const kDifficultyKey = "difficulty";
const char* const kTopTenKey = "top_ten";
const char* const kDemoId = "synthetic";

struct Choice {
    const char* caption;
    const char* id;
};
constexpr Choice kDemandChoices[] = {{"Your keyword files", "files"},
                                     {"DataForSEO", "dataforseo"},
                                     {"Google Ads", "google-ads"},
                                     {"Demo market (synthetic)", "synthetic"}};
// What follows the keyword files for the terms they have no page count for. "Nothing else"
// leaves those terms without a count rather than inventing one.
constexpr Choice kSupplyChoices[] = {{"DataForSEO", "dataforseo"},
                                     {"SerpApi", "serpapi"},
                                     {"Wikipedia articles (free)", "wikipedia"},
                                     {"Nothing else", kFilesId},
                                     {"Demo market (synthetic)", kDemoId}};

QComboBox* ChoiceBox(QWidget* parent, const Choice* choices, std::size_t count) {
    auto* box = new QComboBox(parent);
    for (std::size_t i = 0; i < count; ++i)
        box->addItem(QString::fromUtf8(choices[i].caption), QString::fromLatin1(choices[i].id));
    return box;
}

// The first of Ids that the box offers (the Google Ads figures of DataForSEO count as
// DataForSEO), else the box's last entry, the demo market.
void SelectFirstOffered(QComboBox* box, const QStringList& ids) {
    for (const QString& id : ids) {
        const int index = box->findData(
            id == QLatin1String("dataforseo-ads") ? QStringLiteral("dataforseo") : id);
        if (index >= 0) {
            box->setCurrentIndex(index);
            return;
        }
    }
    box->setCurrentIndex(box->count() - 1);
}

// The Supply box names what comes after the files: the first other source, or the files'
// own entry when they are the only one.
QStringList AfterTheFiles(const QStringList& ids) {
    QStringList rest = ids;
    rest.removeAll(QLatin1String(kFilesId));
    if (rest.isEmpty() && ids.contains(QLatin1String(kFilesId)))
        rest.append(QLatin1String(kFilesId));
    return rest;
}

// Selects the entry for To when the box shows the one for From now.
void ReplaceChoice(QComboBox* box, const char* from, const char* to) {
    if (box->currentData().toString() == QLatin1String(from))
        box->setCurrentIndex(box->findData(QString::fromLatin1(to)));
}

// Fields that share a form row carry their name inside, so a login is not typed as a password.
QLineEdit* TextField(QWidget* parent, const QString& name) {
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(name);
    field->setPlaceholderText(name);
    return field;
}

QLineEdit* SecretField(QWidget* parent, const QString& name) {
    QLineEdit* field = TextField(parent, name);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// The service's report line begins with the file's path, which the list shows just above it.
QString WithoutPath(const QString& report, const QString& path) {
    const QString prefix = path + QStringLiteral(": ");
    return report.startsWith(prefix) ? report.mid(prefix.size()) : report;
}

QDoubleSpinBox* CapBox(QWidget* parent, const QString& name) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, 100'000);
    box->setDecimals(2);
    box->setPrefix(QStringLiteral("$"));
    box->setSpecialValueText(QStringLiteral("No cap"));
    box->setAccessibleName(name);
    return box;
}

// True when this build asks the user's own corvendi-market on its socket. A build that names
// its hosts asks a service it does not manage, which keeps its settings and cache to itself.
bool AsksTheBundledService() {
    const ServiceHosts hosts = CurrentServiceHosts();
    return !LocalSocketForHost(hosts, hosts.suggestion).isEmpty();
}

QPushButton* ForgetButton(QWidget* parent, const QString& provider) {
    auto* button = new QPushButton(QStringLiteral("Forget"), parent);
    button->setAccessibleName(QStringLiteral("Forget the %1 credentials").arg(provider));
    button->setToolTip(
        QStringLiteral("Remove the kept %1 credentials when you press OK").arg(provider));
    return button;
}

// The secret fields of each provider, as the service names them.
struct KeptSecret {
    const char* provider;
    const char* key;
    const char* name;
};
constexpr KeptSecret kKeptSecrets[] = {{"dataforseo", "login", "DataForSEO login"},
                                       {"dataforseo", "password", "DataForSEO password"},
                                       {"serpapi", "key", "SerpApi key"},
                                       {"google-ads", "client_secret", "OAuth client secret"},
                                       {"google-ads", "refresh_token", nullptr}};

// A secret field's hint: what it is, and whether the service keeps one already.
QString SecretHint(const QString& name, const QString& keptIn) {
    if (keptIn == QLatin1String("keyring"))
        return name + QStringLiteral(" (kept in the keyring)");
    if (keptIn == QLatin1String("file"))
        return name + QStringLiteral(" (kept in the credentials file)");
    if (keptIn == QLatin1String("environment"))
        return name + QStringLiteral(" (set in the environment)");
    return name;
}

} // namespace

DataSourcesDialog::DataSourcesDialog(ServiceSettingsClient* service, QString configurationPath,
                                     QWidget* parent)
    : QDialog(parent), service_(service), configurationPath_(std::move(configurationPath)) {
    setWindowTitle(QStringLiteral("Data sources"));
    setAccessibleName(QStringLiteral("Data sources"));
    setModal(true);
    chooseFiles = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Add keyword files"), QString(),
                                             QString::fromLatin1(kKeywordFileFilter));
    };
    openBrowser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    signIn_ = new GoogleAdsSignIn(this);
    signIn_->openBrowser = [this](const QUrl& url) { return openBrowser && openBrowser(url); };
    connect(signIn_, &GoogleAdsSignIn::succeeded, this, [this](const QString& refreshToken) {
        pendingRefreshToken_ = refreshToken;
        showGoogleAdsAccount();
        say(QStringLiteral("Google Ads account connected. OK keeps it; Test tries it now."));
    });
    connect(signIn_, &GoogleAdsSignIn::failed, this, [this](const QString& reason) {
        say(QStringLiteral("Google Ads account not connected: ") + reason);
    });
    buildControls();
    connectService();
}

DataSourcesDialog::~DataSourcesDialog() = default;

void DataSourcesDialog::buildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* files = new QGroupBox(QStringLiteral("Keyword files"), this);
    auto* filesLayout = new QVBoxLayout(files);
    KeywordFiles = new QListWidget(files);
    KeywordFiles->setAccessibleName(QStringLiteral("Keyword files"));
    KeywordFiles->setWordWrap(true);
    filesLayout->addWidget(KeywordFiles);
    auto* fileButtons = new QHBoxLayout;
    AddFileBtn = new QPushButton(QStringLiteral("Add..."), files);
    RemoveFileBtn = new QPushButton(QStringLiteral("Remove"), files);
    fileButtons->addWidget(AddFileBtn);
    fileButtons->addWidget(RemoveFileBtn);
    fileButtons->addStretch();
    filesLayout->addLayout(fileButtons);
    layout->addWidget(files);

    auto* sources = new QFormLayout;
    DemandBox = ChoiceBox(this, kDemandChoices, std::size(kDemandChoices));
    DemandBox->setAccessibleName(QStringLiteral("Demand from"));
    sources->addRow(QStringLiteral("Demand from:"), DemandBox);
    SupplyBox = ChoiceBox(this, kSupplyChoices, std::size(kSupplyChoices));
    SupplyBox->setAccessibleName(QStringLiteral("Supply from: your keyword files, then"));
    auto* supplyRow = new QHBoxLayout;
    supplyRow->addWidget(new QLabel(QStringLiteral("Your keyword files, then"), this));
    supplyRow->addWidget(SupplyBox, 1);
    sources->addRow(QStringLiteral("Supply from:"), supplyRow);
    layout->addLayout(sources);

    auto* accounts = new QGroupBox(QStringLiteral("Provider accounts"), this);
    auto* accountsLayout = new QFormLayout(accounts);
    DataForSeoLogin = TextField(accounts, QStringLiteral("DataForSEO login"));
    DataForSeoPassword = SecretField(accounts, QStringLiteral("DataForSEO password"));
    DataForSeoTestBtn = new QPushButton(QStringLiteral("Test"), accounts);
    DataForSeoTestBtn->setAccessibleName(QStringLiteral("Test DataForSEO"));
    auto* dataForSeoRow = new QHBoxLayout;
    dataForSeoRow->addWidget(DataForSeoLogin);
    dataForSeoRow->addWidget(DataForSeoPassword);
    dataForSeoRow->addWidget(DataForSeoTestBtn);
    DataForSeoForgetBtn = ForgetButton(accounts, QStringLiteral("DataForSEO"));
    dataForSeoRow->addWidget(DataForSeoForgetBtn);
    accountsLayout->addRow(QStringLiteral("DataForSEO:"), dataForSeoRow);
    SerpApiKey = SecretField(accounts, QStringLiteral("SerpApi key"));
    SerpApiTestBtn = new QPushButton(QStringLiteral("Test"), accounts);
    SerpApiTestBtn->setAccessibleName(QStringLiteral("Test SerpApi"));
    auto* serpApiRow = new QHBoxLayout;
    serpApiRow->addWidget(SerpApiKey);
    serpApiRow->addWidget(SerpApiTestBtn);
    SerpApiForgetBtn = ForgetButton(accounts, QStringLiteral("SerpApi"));
    serpApiRow->addWidget(SerpApiForgetBtn);
    accountsLayout->addRow(QStringLiteral("SerpApi key:"), serpApiRow);
    GoogleAdsCustomerId = TextField(accounts, QStringLiteral("Google Ads customer id"));
    GoogleAdsClientId = TextField(accounts, QStringLiteral("OAuth client id"));
    GoogleAdsClientSecret = SecretField(accounts, QStringLiteral("OAuth client secret"));
    if (*kDefaultGoogleAdsClientId != '\0') {
        GoogleAdsClientId->setPlaceholderText(QStringLiteral("Corvendi's own"));
        GoogleAdsClientSecret->setPlaceholderText(QStringLiteral("Corvendi's own"));
    }
    GoogleAdsAccountLabel = new QLabel(accounts);
    GoogleAdsConnectBtn =
        new QPushButton(QStringLiteral("Connect Google Ads account..."), accounts);
    GoogleAdsConnectBtn->setAccessibleName(QStringLiteral("Connect Google Ads account..."));
    GoogleAdsTestBtn = new QPushButton(QStringLiteral("Test"), accounts);
    GoogleAdsTestBtn->setAccessibleName(QStringLiteral("Test Google Ads"));
    accountsLayout->addRow(QStringLiteral("Google Ads customer id:"), GoogleAdsCustomerId);
    auto* googleRow = new QHBoxLayout;
    googleRow->addWidget(GoogleAdsClientId);
    googleRow->addWidget(GoogleAdsClientSecret);
    accountsLayout->addRow(QStringLiteral("OAuth client:"), googleRow);
    auto* googleAccountRow = new QHBoxLayout;
    googleAccountRow->addWidget(GoogleAdsAccountLabel, 1);
    googleAccountRow->addWidget(GoogleAdsConnectBtn);
    googleAccountRow->addWidget(GoogleAdsTestBtn);
    GoogleAdsForgetBtn = ForgetButton(accounts, QStringLiteral("Google Ads"));
    googleAccountRow->addWidget(GoogleAdsForgetBtn);
    accountsLayout->addRow(QStringLiteral("Google Ads account:"), googleAccountRow);
    layout->addWidget(accounts);

    auto* market = new QFormLayout;
    CountryEdit = TextField(this, QStringLiteral("Market country"));
    CountryEdit->setPlaceholderText(QStringLiteral("us"));
    LanguageEdit = TextField(this, QStringLiteral("Market language"));
    LanguageEdit->setPlaceholderText(QStringLiteral("en"));
    auto* marketRow = new QHBoxLayout;
    marketRow->addWidget(CountryEdit);
    marketRow->addWidget(LanguageEdit);
    market->addRow(QStringLiteral("Market country, language:"), marketRow);
    RunCapBox = CapBox(this, QStringLiteral("Spending cap per run"));
    MonthCapBox = CapBox(this, QStringLiteral("Spending cap per month"));
    auto* capsRow = new QHBoxLayout;
    capsRow->addWidget(RunCapBox);
    capsRow->addWidget(MonthCapBox);
    market->addRow(QStringLiteral("Spending caps, per run and per month:"), capsRow);
    MonthSpentLabel = new QLabel(this);
    ClearCacheBtn = new QPushButton(QStringLiteral("Clear cache"), this);
    auto* spentRow = new QHBoxLayout;
    spentRow->addWidget(MonthSpentLabel, 1);
    spentRow->addWidget(ClearCacheBtn);
    market->addRow(QStringLiteral("This month:"), spentRow);
    DifficultyCheck = new QCheckBox(this);
    TopTenCheck = new QCheckBox(this);
    auto* extrasColumn = new QVBoxLayout;
    extrasColumn->addWidget(DifficultyCheck);
    extrasColumn->addWidget(TopTenCheck);
    market->addRow(QStringLiteral("Extra sources:"), extrasColumn);
    RunCostLabel = new QLabel(this);
    RunCostLabel->setWordWrap(true);
    market->addRow(QStringLiteral("Cost:"), RunCostLabel);
    for (QCheckBox* check : {DifficultyCheck, TopTenCheck})
        connect(check, &QCheckBox::toggled, this, &DataSourcesDialog::showRunCost);
    layout->addLayout(market);

    MessageLabel = new QLabel(this);
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(MessageLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkBtn = buttons->button(QDialogButtonBox::Ok);
    CancelBtn = buttons->button(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    nameControls();

    connect(AddFileBtn, &QPushButton::clicked, this, &DataSourcesDialog::AddFileBtnClick);
    connect(RemoveFileBtn, &QPushButton::clicked, this, &DataSourcesDialog::RemoveFileBtnClick);
    connect(ClearCacheBtn, &QPushButton::clicked, this, &DataSourcesDialog::ClearCacheBtnClick);
    connect(DataForSeoTestBtn, &QPushButton::clicked, this,
            [this] { testProvider(QStringLiteral("dataforseo")); });
    connect(SerpApiTestBtn, &QPushButton::clicked, this,
            [this] { testProvider(QStringLiteral("serpapi")); });
    connect(GoogleAdsConnectBtn, &QPushButton::clicked, this,
            &DataSourcesDialog::GoogleAdsConnectBtnClick);
    connect(GoogleAdsTestBtn, &QPushButton::clicked, this,
            [this] { testProvider(QStringLiteral("google-ads")); });
    for (const auto& [button, provider] :
         {std::pair{DataForSeoForgetBtn, "dataforseo"}, std::pair{SerpApiForgetBtn, "serpapi"},
          std::pair{GoogleAdsForgetBtn, "google-ads"}})
        connect(button, &QPushButton::clicked, this,
                [this, provider] { forgetProvider(QLatin1String(provider)); });
    connect(OkBtn, &QPushButton::clicked, this, &DataSourcesDialog::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Their texts before the service's answers, so that the first layout has room for them.
    showExtraSources({});
    showGoogleAdsAccount();
}

// Each control by the name of its member, so that tests and accessibility tools find it.
void DataSourcesDialog::nameControls() {
    setObjectName(QStringLiteral("DataSourcesDialog"));
    const std::pair<QWidget*, const char*> controls[] = {
        {KeywordFiles, "KeywordFiles"},
        {AddFileBtn, "AddFileBtn"},
        {RemoveFileBtn, "RemoveFileBtn"},
        {DemandBox, "DemandBox"},
        {SupplyBox, "SupplyBox"},
        {DataForSeoLogin, "DataForSeoLogin"},
        {DataForSeoPassword, "DataForSeoPassword"},
        {DataForSeoTestBtn, "DataForSeoTestBtn"},
        {DataForSeoForgetBtn, "DataForSeoForgetBtn"},
        {SerpApiKey, "SerpApiKey"},
        {SerpApiTestBtn, "SerpApiTestBtn"},
        {SerpApiForgetBtn, "SerpApiForgetBtn"},
        {GoogleAdsCustomerId, "GoogleAdsCustomerId"},
        {GoogleAdsClientId, "GoogleAdsClientId"},
        {GoogleAdsClientSecret, "GoogleAdsClientSecret"},
        {GoogleAdsAccountLabel, "GoogleAdsAccountLabel"},
        {GoogleAdsConnectBtn, "GoogleAdsConnectBtn"},
        {GoogleAdsTestBtn, "GoogleAdsTestBtn"},
        {GoogleAdsForgetBtn, "GoogleAdsForgetBtn"},
        {CountryEdit, "CountryEdit"},
        {LanguageEdit, "LanguageEdit"},
        {RunCapBox, "RunCapBox"},
        {MonthCapBox, "MonthCapBox"},
        {MonthSpentLabel, "MonthSpentLabel"},
        {DifficultyCheck, "DifficultyCheck"},
        {TopTenCheck, "TopTenCheck"},
        {RunCostLabel, "RunCostLabel"},
        {ClearCacheBtn, "ClearCacheBtn"},
        {MessageLabel, "MessageLabel"},
        {OkBtn, "OkBtn"},
        {CancelBtn, "CancelBtn"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

// The client answers every user of it alike: the dialog takes only the answers it waits for.
void DataSourcesDialog::connectService() {
    using Request = ServiceSettingsClient::Request;
    connect(service_, &ServiceSettingsClient::settingsRead, this,
            [this](const ServiceSettingsView& settings) {
                if (loading_ == 0)
                    return;
                settings_ = settings;
                ownerAnswered_ = true;
                loaded();
            });
    connect(service_, &ServiceSettingsClient::statusRead, this, [this](const QByteArray& status) {
        if (loading_ == 0)
            return;
        status_ = status;
        loaded();
    });
    connect(service_, &ServiceSettingsClient::checked, this,
            [this](const QString& id, bool, const QString& line) { showCheck(id, line); });
    connect(service_, &ServiceSettingsClient::settingsChanged, this, [this] {
        if (saving_)
            sendNextChange();
    });
    connect(service_, &ServiceSettingsClient::credentialsStored, this, [this] {
        if (saving_)
            sendNextChange();
    });
    connect(service_, &ServiceSettingsClient::credentialsRemoved, this, [this] {
        if (saving_)
            sendNextChange();
    });
    connect(service_, &ServiceSettingsClient::cacheCleared, this, [this] {
        say(QStringLiteral("The cache is cleared: the next runs ask the providers again."));
    });
    connect(service_, &ServiceSettingsClient::failed, this,
            [this](Request request, const QString& error) {
                switch (request) {
                case Request::Read:
                    if (loading_ == 0)
                        return;
                    // No owner to ask: the file as it is, so that the user sees their choices.
                    settings_ = ReadSettingsFile(configurationPath_);
                    ownerAnswered_ = false;
                    if (loadMessage_.isEmpty())
                        loadMessage_ =
                            error == ServiceSettingsClient::noAnswer()
                                ? QStringLiteral("No data service answers: the settings are shown "
                                                 "as market.conf holds them, and can be changed "
                                                 "once corvendi-market runs.")
                                : error;
                    loaded();
                    return;
                case Request::Status:
                    if (loading_ != 0)
                        loaded();
                    return;
                case Request::Check:
                    showCheck(checking_, checking_ + QStringLiteral(": the check did not run (") +
                                             error + QLatin1Char(')'));
                    return;
                case Request::ClearCache:
                    say(error == ServiceSettingsClient::noAnswer()
                            ? error
                            : QStringLiteral("The cache could not be cleared: ") + error);
                    return;
                case Request::Change:
                case Request::StoreCredentials:
                case Request::RemoveCredentials:
                    if (saving_)
                        changeFailed(request, error);
                    return;
                }
            });
}

int DataSourcesDialog::exec() {
    load();
    // Opens as large as its rows need: a window's first size may be held to part of the screen,
    // and its form rows would squeeze their buttons below their text.
    resize(size().expandedTo(sizeHint()));
    return QDialog::exec();
}

void DataSourcesDialog::done(int result) {
    signIn_->cancel();
    saving_ = false;
    changes_.clear();
    loading_ = 0;
    QDialog::done(result);
}

void DataSourcesDialog::setControlsEnabled(bool enabled) {
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control != CancelBtn->parentWidget())
            control->setEnabled(enabled);
    OkBtn->setEnabled(enabled);
}

// Asks for the settings and, where this build's research goes to the user's own service, its
// status; the controls stay disabled until both have answered, so that nothing typed is
// overwritten by a late answer.
void DataSourcesDialog::load() {
    signIn_->cancel();
    pendingRefreshToken_.clear();
    forgotten_.clear();
    checking_.clear();
    saving_ = false;
    changes_.clear();
    status_.clear();
    settings_ = {};
    ownerAnswered_ = false;
    loadMessage_.clear();
    if (!AsksTheBundledService())
        loadMessage_ = QStringLiteral("This build asks the data service at %1; corvendi-market "
                                      "reads these settings when it starts.")
                           .arg(QString::fromLatin1(CurrentServiceHosts().suggestion));
    setControlsEnabled(false);
    say(QStringLiteral("Reading the data service's settings..."));
    loading_ = AsksTheBundledService() ? 2 : 1;
    service_->read();
    if (loading_ == 2)
        service_->readStatus();
}

void DataSourcesDialog::loaded() {
    if (--loading_ == 0)
        fill();
}

void DataSourcesDialog::fill() {
    loaded_ = ReadDataSourcesSettings(settings_);
    say(loadMessage_);
    showFiles(loaded_.keywordFiles, status_);
    SelectFirstOffered(DemandBox, loaded_.demand);
    SelectFirstOffered(SupplyBox, AfterTheFiles(loaded_.supply));
    shownDemand_ = DemandBox->currentData().toString();
    shownSupply_ = SupplyBox->currentData().toString();
    showCredentials();
    GoogleAdsCustomerId->setText(loaded_.googleAdsCustomerId);
    GoogleAdsClientId->setText(loaded_.googleAdsClientId);
    showGoogleAdsAccount();
    CountryEdit->setText(loaded_.country);
    LanguageEdit->setText(loaded_.language);
    RunCapBox->setValue(loaded_.runCapUsd);
    MonthCapBox->setValue(loaded_.monthCapUsd);
    showSpending(status_);
    showExtraSources(status_);
    setControlsEnabled(true);
    showForgetButtons();
    // The answers' texts may need more room than the empty controls did.
    layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

// The fields start empty whatever is kept: a secret never comes back from the service. Each
// says whether one is kept, and where.
void DataSourcesDialog::showCredentials() {
    QLineEdit* const fields[] = {DataForSeoLogin, DataForSeoPassword, SerpApiKey,
                                 GoogleAdsClientSecret};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const KeptSecret& secret = kKeptSecrets[i];
        QLineEdit* field = fields[i];
        field->clear();
        const QString name = QLatin1String(secret.name);
        const QString provider = QLatin1String(secret.provider);
        const QString kept = settings_.keptIn(provider, QLatin1String(secret.key));
        if (forgotten_.contains(provider))
            field->setPlaceholderText(name + QStringLiteral(" (removed when you press OK)"));
        else if (field == GoogleAdsClientSecret && kept.isEmpty() &&
                 *kDefaultGoogleAdsClientSecret != '\0')
            field->setPlaceholderText(QStringLiteral("Corvendi's own"));
        else
            field->setPlaceholderText(SecretHint(name, kept));
    }
}

void DataSourcesDialog::showForgetButtons() {
    const std::pair<QPushButton*, const char*> buttons[] = {{DataForSeoForgetBtn, "dataforseo"},
                                                            {SerpApiForgetBtn, "serpapi"},
                                                            {GoogleAdsForgetBtn, "google-ads"}};
    for (const auto& [button, id] : buttons) {
        const QString provider = QLatin1String(id);
        bool removable = false;
        for (const KeptSecret& secret : kKeptSecrets) {
            const QString kept = settings_.keptIn(provider, QLatin1String(secret.key));
            removable =
                removable || (QLatin1String(secret.provider) == provider &&
                              (kept == QLatin1String("keyring") || kept == QLatin1String("file")));
        }
        button->setEnabled(ownerAnswered_ && removable && !forgotten_.contains(provider));
    }
}

// Nothing is removed before OK: Cancel keeps every secret as it was.
void DataSourcesDialog::forgetProvider(const QString& provider) {
    if (!forgotten_.contains(provider))
        forgotten_.append(provider);
    if (provider == QLatin1String("google-ads")) {
        signIn_->cancel();
        pendingRefreshToken_.clear();
    }
    showCredentials();
    showGoogleAdsAccount();
    showForgetButtons();
    say(QStringLiteral("The kept credentials are removed when you press OK; what you enter now "
                       "is kept instead."));
}

void DataSourcesDialog::showSpending(const QByteArray& status) {
    const QJsonObject spending =
        QJsonDocument::fromJson(status).object().value(QLatin1String("spending")).toObject();
    MonthSpentLabel->setText(
        !status.isEmpty()
            ? QStringLiteral("$%1 spent so far")
                  .arg(spending.value(QLatin1String("month_usd")).toDouble(), 0, 'f', 2)
            : QStringLiteral("spending unknown"));
}

// Each extra source named with its price for 1,000 terms as the service tells it; the window
// keeps no prices of its own, so that they are the ones the caps count.
void DataSourcesDialog::showExtraSources(const QByteArray& status) {
    runCost_ = RunCostEstimateFrom(status);
    const struct {
        QCheckBox* check;
        const char* key;
        const char* caption;
        bool on;
    } extras[] = {{DifficultyCheck, kDifficultyKey, "Keyword difficulty", loaded_.difficultySource},
                  {TopTenCheck, kTopTenKey, "Top ten results", loaded_.topTenSource}};
    for (const auto& extra : extras) {
        const RunCostEstimate::Extra* priced = runCost_.extra(QLatin1String(extra.key));
        const QString caption = QString::fromLatin1(extra.caption);
        extra.check->setText(priced ? QStringLiteral("%1 (%2, $%3 per 1,000 terms)")
                                          .arg(caption, priced->label)
                                          .arg(priced->runOf1000TermsUsd, 0, 'f', 2)
                                    : caption + QStringLiteral(" (price unknown)"));
        extra.check->setAccessibleName(caption);
        const QSignalBlocker quiet(extra.check);
        extra.check->setChecked(extra.on);
    }
    showRunCost();
}

// The ticks count at once; a change of the Demand or Supply source is priced by the service
// once OK has put it in use.
void DataSourcesDialog::showRunCost() {
    QStringList chosen;
    if (DifficultyCheck->isChecked())
        chosen.append(QLatin1String(kDifficultyKey));
    if (TopTenCheck->isChecked())
        chosen.append(QLatin1String(kTopTenKey));
    RunCostLabel->setText(runCost_.text(chosen));
}

// Each file with the service's report on it: encoding, columns, terms, skipped lines, or why
// it could not be read.
void DataSourcesDialog::showFiles(const QStringList& paths, const QByteArray& status) {
    const QJsonArray reports =
        QJsonDocument::fromJson(status).object().value(QLatin1String("files")).toArray();
    KeywordFiles->clear();
    for (const QString& path : paths) {
        QString line = QStringLiteral("not read yet");
        for (const QJsonValue& value : reports) {
            const QJsonObject report = value.toObject();
            if (report.value(QLatin1String("path")).toString() != path)
                continue;
            const QString error = report.value(QLatin1String("error")).toString();
            line = error.isEmpty()
                       ? WithoutPath(report.value(QLatin1String("report")).toString(), path)
                       : QStringLiteral("not used: ") + WithoutPath(error, path);
        }
        auto* item = new QListWidgetItem(path + QLatin1Char('\n') + line, KeywordFiles);
        item->setData(Qt::UserRole, path);
    }
}

void DataSourcesDialog::AddFileBtnClick() {
    const int filesBefore = KeywordFiles->count();
    for (const QString& path : chooseFiles()) {
        bool known = false;
        for (int row = 0; row < KeywordFiles->count(); ++row)
            known = known || KeywordFiles->item(row)->data(Qt::UserRole).toString() == path;
        if (known || path.isEmpty())
            continue;
        auto* item =
            new QListWidgetItem(path + QStringLiteral("\nread when you press OK"), KeywordFiles);
        item->setData(Qt::UserRole, path);
    }
    // Someone who brings their first export wants its figures, not the demo market's: its terms,
    // and its page counts with no invented ones beside them. A provider chosen before stays.
    if (filesBefore == 0 && KeywordFiles->count() > 0) {
        ReplaceChoice(DemandBox, kDemoId, kFilesId);
        ReplaceChoice(SupplyBox, kDemoId, kFilesId);
    }
}

void DataSourcesDialog::RemoveFileBtnClick() {
    delete KeywordFiles->currentItem();
    // With the last file gone the files answer nothing: where they stood alone, the demo market
    // takes their place again rather than leaving every run empty.
    if (KeywordFiles->count() == 0) {
        ReplaceChoice(DemandBox, kFilesId, kDemoId);
        ReplaceChoice(SupplyBox, kFilesId, kDemoId);
    }
}

DataSourcesSettings DataSourcesDialog::edited() const {
    DataSourcesSettings settings = loaded_;
    settings.keywordFiles.clear();
    for (int row = 0; row < KeywordFiles->count(); ++row)
        settings.keywordFiles.append(KeywordFiles->item(row)->data(Qt::UserRole).toString());
    // A box left as it was shown keeps the file's list (or its absence) as it is: the box shows
    // only the first entry, and the demo market it shows for no list at all is the service's
    // own default, which needs no line in the file.
    if (const QString demand = DemandBox->currentData().toString(); demand != shownDemand_)
        settings.demand = QStringList{demand};
    if (const QString then = SupplyBox->currentData().toString(); then != shownSupply_) {
        settings.supply = QStringList{QString::fromLatin1(kFilesId)};
        if (then != QLatin1String(kFilesId))
            settings.supply.append(then);
    }
    settings.country = CountryEdit->text().trimmed();
    settings.language = LanguageEdit->text().trimmed();
    settings.runCapUsd = RunCapBox->value();
    settings.monthCapUsd = MonthCapBox->value();
    settings.difficultySource = DifficultyCheck->isChecked();
    settings.topTenSource = TopTenCheck->isChecked();
    settings.googleAdsCustomerId = GoogleAdsCustomerId->text().trimmed();
    settings.googleAdsClientId = GoogleAdsClientId->text().trimmed();
    if (settings.googleAdsClientId.isEmpty() && usesGoogleAds())
        settings.googleAdsClientId = googleAdsClient().id;
    return settings;
}

// The client the user entered, else the build's own; the addresses from market.conf, else
// Google's.
GoogleAdsSignIn::Client DataSourcesDialog::googleAdsClient() const {
    GoogleAdsSignIn::Client client;
    client.id = GoogleAdsClientId->text().trimmed();
    client.secret = GoogleAdsClientSecret->text();
    if (client.id.isEmpty()) {
        client.id = QString::fromLatin1(kDefaultGoogleAdsClientId);
        if (client.secret.isEmpty())
            client.secret = QString::fromLatin1(kDefaultGoogleAdsClientSecret);
    }
    if (!loaded_.googleAdsAuthUrl.isEmpty())
        client.authorizationUrl = QUrl(loaded_.googleAdsAuthUrl.trimmed());
    if (!loaded_.googleAdsTokenUrl.isEmpty())
        client.tokenUrl = QUrl(loaded_.googleAdsTokenUrl.trimmed());
    return client;
}

// The build's own client is written out only for someone who uses Google Ads, so that OK with
// nothing changed leaves market.conf as it was.
bool DataSourcesDialog::usesGoogleAds() const {
    return !pendingRefreshToken_.isEmpty() ||
           DemandBox->currentData().toString() == QLatin1String("google-ads");
}

void DataSourcesDialog::showGoogleAdsAccount() {
    const bool kept =
        settings_.isSet(QStringLiteral("google-ads"), QStringLiteral("refresh_token"));
    const QString text = !pendingRefreshToken_.isEmpty()
                             ? QStringLiteral("Connected; kept when you press OK")
                         : kept && forgotten_.contains(QStringLiteral("google-ads"))
                             ? QStringLiteral("Disconnected when you press OK")
                         : kept ? QStringLiteral("Connected")
                                : QStringLiteral("Not connected");
    GoogleAdsAccountLabel->setText(text);
    GoogleAdsAccountLabel->setAccessibleName(QStringLiteral("Google Ads account: ") + text);
}

void DataSourcesDialog::GoogleAdsConnectBtnClick() {
    const GoogleAdsSignIn::Client client = googleAdsClient();
    if (client.id.isEmpty() || client.secret.isEmpty()) {
        say(QStringLiteral("Enter the OAuth client id and secret of your Google Cloud project "
                           "first (APIs & Services > Credentials, a Desktop app client)."));
        return;
    }
    say(QStringLiteral("Sign in to Google in your browser and allow access to your Google Ads "
                       "account; this dialog waits for the answer."));
    signIn_->start(client);
}

QList<QPair<QString, QJsonObject>> DataSourcesDialog::enteredSecrets() const {
    QString clientSecret = GoogleAdsClientSecret->text();
    // Someone who signs in with the build's own client has its secret kept for the service.
    if (clientSecret.isEmpty() && GoogleAdsClientId->text().trimmed().isEmpty() &&
        usesGoogleAds() &&
        (!settings_.isSet(QStringLiteral("google-ads"), QStringLiteral("client_secret")) ||
         forgotten_.contains(QStringLiteral("google-ads"))))
        clientSecret = googleAdsClient().secret;
    const struct {
        const char* provider;
        const char* field;
        QString value;
    } entered[] = {{"dataforseo", "login", DataForSeoLogin->text()},
                   {"dataforseo", "password", DataForSeoPassword->text()},
                   {"serpapi", "key", SerpApiKey->text()},
                   {"google-ads", "client_secret", clientSecret},
                   {"google-ads", "refresh_token", pendingRefreshToken_}};
    QList<QPair<QString, QJsonObject>> secrets;
    for (const auto& secret : entered) {
        if (secret.value.isEmpty())
            continue; // an empty field keeps what the service has
        const QString provider = QLatin1String(secret.provider);
        if (secrets.isEmpty() || secrets.last().first != provider)
            secrets.append({provider, QJsonObject()});
        secrets.last().second.insert(QLatin1String(secret.field), secret.value);
    }
    return secrets;
}

// OK hands the service what changed, one request after the other: the settings first, which it
// may refuse naming the file's line and key, then each provider's new secrets. The dialog closes
// once all are kept, and stays open naming the reason when one is not.
void DataSourcesDialog::OkBtnClick() {
    const DataSourcesSettings settings = edited();
    QString error;
    if (!ListsFit(settings, error)) {
        say(error);
        return;
    }
    changes_.clear();
    if (const QJsonObject changes = DataSourcesChanges(loaded_, settings); !changes.isEmpty())
        changes_.push_back([this, changes] { service_->change(changes); });
    for (const QString& provider : forgotten_)
        changes_.push_back([this, provider] { service_->removeCredentials(provider); });
    for (const auto& [provider, secrets] : enteredSecrets())
        changes_.push_back(
            [this, provider, secrets] { service_->storeCredentials(provider, secrets); });
    if (changes_.empty()) {
        accept();
        return;
    }
    saving_ = true;
    OkBtn->setEnabled(false);
    say(QStringLiteral("Handing the settings to the data service..."));
    sendNextChange();
}

void DataSourcesDialog::sendNextChange() {
    if (changes_.empty()) {
        saving_ = false;
        accept();
        return;
    }
    const std::function<void()> next = std::move(changes_.front());
    changes_.pop_front();
    next();
}

void DataSourcesDialog::changeFailed(ServiceSettingsClient::Request request, const QString& error) {
    saving_ = false;
    changes_.clear();
    OkBtn->setEnabled(true);
    if (error == ServiceSettingsClient::noAnswer())
        say(QStringLiteral("The data service did not answer, so nothing was changed. "
                           "Start corvendi-market or see its manual page."));
    else if (request == ServiceSettingsClient::Request::Change)
        say(QStringLiteral("The data service refused these settings: ") + error);
    else
        say(QStringLiteral("The credentials could not be kept: ") + error);
}

void DataSourcesDialog::ClearCacheBtnClick() {
    if (!AsksTheBundledService()) {
        say(QStringLiteral("The data service at %1 keeps its own cache.")
                .arg(QString::fromLatin1(CurrentServiceHosts().suggestion)));
        return;
    }
    say(QStringLiteral("Clearing the cache..."));
    service_->clearCache();
}

// The service's own check, with the settings and credentials as entered and not yet kept:
// they travel in the request for this check alone, and nothing is written. The answer comes
// later, through showCheck.
void DataSourcesDialog::testProvider(const QString& id) {
    QJsonObject secrets;
    const auto give = [&secrets](const char* field, const QString& value) {
        if (!value.isEmpty()) // an empty field leaves the stored secret in use
            secrets.insert(QLatin1String(field), value);
    };
    if (id == QLatin1String("dataforseo")) {
        give("login", DataForSeoLogin->text());
        give("password", DataForSeoPassword->text());
    } else if (id == QLatin1String("serpapi")) {
        give("key", SerpApiKey->text());
    } else if (id == QLatin1String("google-ads")) {
        give("refresh_token", pendingRefreshToken_);
        give("client_secret", googleAdsClient().secret);
    }
    const DataSourcesSettings entered = edited();
    const auto setting = [](const QString& value) {
        return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
    };
    const QJsonObject changes{
        {QStringLiteral("google_ads"),
         QJsonObject{{QStringLiteral("customer_id"), setting(entered.googleAdsCustomerId)},
                     {QStringLiteral("client_id"), setting(entered.googleAdsClientId)}}}};
    checking_ = id;
    say(id + QStringLiteral(": checking..."));
    service_->check(id, secrets, changes);
}

// The check's line without the provider's name, which the button beside it already says.
void DataSourcesDialog::showCheck(const QString& id, const QString& line) {
    if (id.isEmpty() || id != checking_)
        return; // another user of the client asked, or this dialog's check was overtaken
    checking_.clear();
    const QString prefix = id + QStringLiteral(": ");
    say(line.startsWith(prefix) ? line.mid(prefix.size()).trimmed() : line);
}

void DataSourcesDialog::say(const QString& text) {
    MessageLabel->setText(text);
    MessageLabel->setAccessibleName(text);
}
