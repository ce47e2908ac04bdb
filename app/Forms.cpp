#include "app/Forms.h"

#include "app/EscapeKeyState.h"
#include "app/NoSettingsFiles.h"
#include "app/Unit1.h"
#include "dialogs/AnalUnit.h"
#include "dialogs/FilterUnit.h"
#include "dialogs/InfoUnit.h"

// The pictures are compiled into the windows' static library, whose resource object nothing
// refers to by name; they are registered before the main window loads its icons. Outside any
// namespace, as Q_INIT_RESOURCE requires.
static void RegisterResources() {
    Q_INIT_RESOURCE(resources);
}

TForm1* Form1 = nullptr;
TInfoForm* InfoForm = nullptr;
TFilterForm* FilterForm = nullptr;
TAnalyzeForm* AnalyzeForm = nullptr;

void CreateForms() {
    RegisterResources();
    KeepNoSettingsFiles(); // before the first file dialog reads or writes Qt's own
    EscapeKey();           // start following the Escape key before any window can receive it
    Form1 = new TForm1;
    InfoForm = new TInfoForm;
    FilterForm = new TFilterForm(*Form1->Table);
    AnalyzeForm = new TAnalyzeForm(Form1->researchSession());
    // Each form and control carries the name it has in the code, for tests and tools.
    Form1->setObjectName(QStringLiteral("Form1"));
    InfoForm->setObjectName(QStringLiteral("InfoForm"));
    FilterForm->setObjectName(QStringLiteral("FilterForm"));
    AnalyzeForm->setObjectName(QStringLiteral("AnalyzeForm"));
}

void DestroyForms() {
    delete AnalyzeForm;
    delete FilterForm;
    delete InfoForm;
    delete Form1;
    AnalyzeForm = nullptr;
    FilterForm = nullptr;
    InfoForm = nullptr;
    Form1 = nullptr;
}
