#pragma once

class TForm1;
class TInfoForm;
class TFilterForm;
class TAnalyzeForm;

// The program's forms, one instance each, created at start-up and living until it ends.
extern TForm1* Form1;
extern TInfoForm* InfoForm;
extern TFilterForm* FilterForm;
extern TAnalyzeForm* AnalyzeForm;

// Creates the forms in their documented order: Form1, InfoForm, FilterForm, AnalyzeForm.
void CreateForms();
void DestroyForms();
