#pragma once

#include "dialogs/GoogleAdsSignIn.h"
#include "dialogs/RunCostEstimate.h"
#include "research/ServiceConfiguration.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CredentialStore;
class ServiceSettingsClient;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QUrl;

// File > Data sources...: which providers answer Demand and Supply, the user's keyword files,
// the providers' credentials, the market and the spending caps. It edits the data service's
// configuration file and credentials; OK writes them and asks the service to reload, Cancel
// leaves everything as it was. The service's answers (a file it cannot read, a refused
// configuration, a failed check) show in the dialog itself. Test asks the service, through the
// settings client it is given, to check a provider with what is entered. "Connect Google Ads
// account..." signs in through the browser; the refresh token it brings is kept with the other
// credentials on OK, and until then only Test uses it.
class DataSourcesDialog : public QDialog {
    Q_OBJECT

public:
    // Service: the data service's settings client, which the dialog's checks go through;
    // ConfigurationPath: market.conf.
    DataSourcesDialog(ServiceSettingsClient* service, QString configurationPath,
                      QWidget* parent = nullptr);
    ~DataSourcesDialog() override;

    // Fills the dialog from the file, the stored credentials and the service's status, then
    // shows it modally.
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
    QLineEdit* SerpApiKey = nullptr;
    QPushButton* SerpApiTestBtn = nullptr;
    QLineEdit* GoogleAdsCustomerId = nullptr;
    QLineEdit* GoogleAdsClientId = nullptr;
    QLineEdit* GoogleAdsClientSecret = nullptr;
    QLabel* GoogleAdsAccountLabel = nullptr;
    QPushButton* GoogleAdsConnectBtn = nullptr;
    QPushButton* GoogleAdsTestBtn = nullptr;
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

private:
    void buildControls();
    void nameControls();
    void load();
    void showFiles(const QStringList& paths, const QByteArray& status);
    void showExtraSources(const QByteArray& status);
    void showRunCost();
    ServiceConfiguration edited() const;
    bool storeCredentials(QString& error);
    void say(const QString& text);
    GoogleAdsSignIn::Client googleAdsClient() const;
    bool usesGoogleAds() const;
    QString googleAdsRefreshToken() const;
    void showGoogleAdsAccount();
    void showCheck(const QString& id, const QString& line);
    // OK's second half: the credentials the dialog still keeps itself, market.conf, the reload.
    void keepSettings();
    // The service answered the hand-over of the sign-in's token; Error empty when it is kept.
    void tokenStored(const QString& error);

    ServiceSettingsClient* service_;
    QString configurationPath_;
    QString checking_; // the provider whose check is on its way
    // What the Demand and Supply boxes showed when the dialog was filled.
    QString shownDemand_;
    QString shownSupply_;
    bool storingToken_ = false; // OK waits for the service to keep the sign-in's token
    ServiceConfiguration loaded_;
    RunCostEstimate runCost_;
    std::unique_ptr<CredentialStore> credentials_;
    GoogleAdsSignIn* signIn_ = nullptr;
    // From a sign-in in this dialog, kept only when OK is pressed.
    QString pendingRefreshToken_;
};
