#pragma once

#include "dataservice/DataSourcesSettings.h"
#include "dataservice/GoogleAdsSignIn.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dialogs/RunCostEstimate.h"

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QUrl;

// File > Data sources...: which providers answer Demand and Supply, the user's keyword files,
// the providers' credentials, the market and the spending caps. The data service owns them all:
// the dialog reads them from it when it opens, and OK hands it what changed (single keys of
// market.conf, new secrets), which it checks, writes and puts in use; Cancel changes nothing.
// The service's answers (a file it cannot read, a refused setting, a failed check) show in the
// dialog itself. A secret is never shown: its field tells whether one is kept and where, and
// left empty keeps it. Test asks the service to check a provider with what is entered.
// "Connect Google Ads account..." signs in through the browser; the refresh token it brings is
// handed to the service on OK, and until then only Test uses it.
class DataSourcesDialog : public QDialog {
    Q_OBJECT

public:
    // Service: the data service's settings client, which every request goes through;
    // ConfigurationPath: market.conf, shown as it is when no service answers.
    DataSourcesDialog(ServiceSettingsClient* service, QString configurationPath,
                      QWidget* parent = nullptr);
    ~DataSourcesDialog() override;

    // Asks the service for its settings and status, then shows the dialog modally; its
    // controls wait, disabled, until the answers have filled them.
    int exec() override;
    // However the dialog closes, a sign-in still waiting for the browser ends with it.
    void done(int result) override;

    QListWidget* KeywordFiles = nullptr;
    QPushButton* AddFileBtn = nullptr;
    QPushButton* RemoveFileBtn = nullptr;
    QComboBox* DemandBox = nullptr;
    QComboBox* SupplyBox = nullptr;
    QLineEdit* DataForSeoLogin = nullptr;
    QLineEdit* DataForSeoPassword = nullptr;
    QPushButton* DataForSeoTestBtn = nullptr;
    QPushButton* DataForSeoForgetBtn = nullptr;
    QLineEdit* SerpApiKey = nullptr;
    QPushButton* SerpApiTestBtn = nullptr;
    QPushButton* SerpApiForgetBtn = nullptr;
    QLineEdit* GoogleAdsCustomerId = nullptr;
    QLineEdit* GoogleAdsClientId = nullptr;
    QLineEdit* GoogleAdsClientSecret = nullptr;
    QLabel* GoogleAdsAccountLabel = nullptr; // whether an account is connected
    QPushButton* GoogleAdsConnectBtn = nullptr;
    QPushButton* GoogleAdsTestBtn = nullptr;
    QPushButton* GoogleAdsForgetBtn = nullptr;
    QLineEdit* CountryEdit = nullptr;
    QLineEdit* LanguageEdit = nullptr;
    QDoubleSpinBox* RunCapBox = nullptr;
    QDoubleSpinBox* MonthCapBox = nullptr;
    QLabel* MonthSpentLabel = nullptr;
    // The extra, paid sources of the signals, each with its documented price, and what a run
    // costs with them as they are ticked.
    QCheckBox* DifficultyCheck = nullptr;
    QCheckBox* TopTenCheck = nullptr;
    QLabel* RunCostLabel = nullptr;
    QPushButton* ClearCacheBtn = nullptr;
    QLabel* MessageLabel = nullptr; // the outcome of the last check, reload or cache clearing
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The keyword-file chooser's answer; tests replace it.
    std::function<QStringList()> chooseFiles;
    // Shows Google's consent page; the main window hands it to the desktop's shell.
    std::function<bool(const QUrl&)> openBrowser;
    GoogleAdsSignIn* googleAdsSignIn() const { return signIn_; }

public slots:
    void AddFileBtnClick();
    void RemoveFileBtnClick();
    void OkBtnClick();
    void ClearCacheBtnClick();
    void GoogleAdsConnectBtnClick();
    void testProvider(const QString& id);
    // Marks the secrets the service keeps for Provider to be removed on OK.
    void forgetProvider(const QString& provider);

private:
    void buildControls();
    void nameControls();
    void connectService();
    void load();
    // One of the answers load waits for came in; the last fills the controls.
    void loaded();
    void fill();
    void setControlsEnabled(bool enabled);
    void showCredentials();
    // Each Forget button is offered while the service keeps a secret of its provider that
    // it can remove (not one from the environment) and OK has not been asked to yet.
    void showForgetButtons();
    void showFiles(const QStringList& paths, const QByteArray& status);
    void showSpending(const QByteArray& status);
    void showExtraSources(const QByteArray& status);
    void showRunCost();
    DataSourcesSettings edited() const;
    // The secrets entered, by provider, as the service stores them; empty fields are left out.
    QList<QPair<QString, QJsonObject>> enteredSecrets() const;
    void say(const QString& text);
    GoogleAdsSignIn::Client googleAdsClient() const;
    bool usesGoogleAds() const;
    void showGoogleAdsAccount();
    void showCheck(const QString& id, const QString& line);
    // OK's requests, sent one after the other; the dialog closes when the last is answered.
    void sendNextChange();
    void changeFailed(ServiceSettingsClient::Request request, const QString& error);

    ServiceSettingsClient* service_;
    QString configurationPath_;
    QString checking_; // the provider whose check is on its way
    // What the Demand and Supply boxes showed when the dialog was filled.
    QString shownDemand_;
    QString shownSupply_;
    ServiceSettingsView settings_;
    bool ownerAnswered_ = false; // the settings came from the service, not the file
    QString loadMessage_;        // what the dialog says once filled
    QByteArray status_;          // the service's status, empty when it gave none
    int loading_ = 0;            // answers load still waits for
    DataSourcesSettings loaded_;
    RunCostEstimate runCost_;
    GoogleAdsSignIn* signIn_ = nullptr;
    // From a sign-in in this dialog, handed to the service only when OK is pressed.
    QString pendingRefreshToken_;
    QStringList forgotten_;                     // providers whose kept secrets OK removes
    std::deque<std::function<void()>> changes_; // OK's requests not yet sent
    bool saving_ = false;
};
