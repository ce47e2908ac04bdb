#include "app/Forms.h"

#include "app/EscapeKeyState.h"
#include "app/Unit1.h"
#include "dialogs/AnalUnit.h"
#include "dialogs/InfoUnit.h"
#include "results/FilterUnit.h"

TForm1* Form1 = nullptr;
TInfoForm* InfoForm = nullptr;
TFilterForm* FilterForm = nullptr;
TAnalyzeForm* AnalyzeForm = nullptr;

void CreateForms() {
    EscapeKey(); // start following the Escape key before any window can receive it
    Form1 = new TForm1;
    InfoForm = new TInfoForm;
    FilterForm = new TFilterForm;
    AnalyzeForm = new TAnalyzeForm;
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
