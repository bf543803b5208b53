#pragma once
// Answers the dialog service's questions (ui/foundation/DialogService.h) in
// tests: installed while it lives, it records every question and gives the
// scripted answers in order. A question with no answer left is cancelled
// (and recorded), so a test sees a question it did not expect.
//
//   TDialogAnswerer dialogs;
//   dialogs.AnswerFile(Dir.filePath("out.ics"));
//   Form.ExportMI->trigger();
//   ASSERT_EQ(dialogs.Calls.size(), 1);
//   EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);

#include "ui/foundation/DialogService.h"

#include <QList>
#include <deque>

class TDialogAnswerer final : public IDialogService {
public:
    struct TCall {
        TDialogKind Kind = TDialogKind::OpenFile;
        QWidget* Owner = nullptr;
        QString Caption;
        QString Prompt;        // text and item questions
        TFileQuestion File;    // file questions
        QStringList Items;     // item questions
        QString Start;         // folder and text questions: the value at the start
        TColor StartColor = 0; // colour questions: the colour at the start
        bool Answered = false; // false: cancelled
    };
    QList<TCall> Calls;

    TDialogAnswerer() { FPrevious = InstallDialogService(this); }
    ~TDialogAnswerer() override { InstallDialogService(FPrevious); }
    TDialogAnswerer(const TDialogAnswerer&) = delete;
    TDialogAnswerer& operator=(const TDialogAnswerer&) = delete;

    // The next file question (open, save; several names for OpenFiles),
    // folder or text question answers with these.
    void AnswerFile(const QString& FileName) { FAnswers.push_back({false, {FileName}, {}, -1, 0}); }
    void AnswerFiles(const QStringList& FileNames) { FAnswers.push_back({false, FileNames, {}, -1, 0}); }
    void AnswerFolder(const QString& Folder) { FAnswers.push_back({false, {Folder}, {}, -1, 0}); }
    void AnswerText(const QString& Text) { FAnswers.push_back({false, {}, Text, -1, 0}); }
    void AnswerItem(int Index) { FAnswers.push_back({false, {}, {}, Index, 0}); }
    void AnswerColor(TColor Color) { FAnswers.push_back({false, {}, {}, -1, Color}); }
    // The next question, whatever it is, is cancelled.
    void AnswerCancel() { FAnswers.push_back({true, {}, {}, -1, 0}); }
    // How many scripted answers are still waiting.
    int Pending() const { return int(FAnswers.size()); }

    bool OpenFile(const TFileQuestion& Q, QString& FileName) override {
        QStringList names;
        if (!FileAnswer(TDialogKind::OpenFile, Q, names) || names.isEmpty()) return false;
        FileName = names.constFirst();
        return true;
    }
    bool OpenFiles(const TFileQuestion& Q, QStringList& FileNames) override {
        QStringList names;
        if (!FileAnswer(TDialogKind::OpenFiles, Q, names) || names.isEmpty()) return false;
        FileNames = names;
        return true;
    }
    bool SaveFile(const TFileQuestion& Q, QString& FileName) override {
        QStringList names;
        if (!FileAnswer(TDialogKind::SaveFile, Q, names) || names.isEmpty()) return false;
        FileName = names.constFirst();
        return true;
    }
    bool ChooseFolder(QWidget* Owner, const QString& Caption, QString& Folder) override {
        TCall& call = Record(TDialogKind::ChooseFolder, Owner, Caption);
        call.Start = Folder;
        TAnswer a;
        if (!Take(a) || a.Names.isEmpty()) return false;
        Folder = a.Names.constFirst();
        return call.Answered = true;
    }
    bool InputText(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text) override {
        TCall& call = Record(TDialogKind::InputText, Owner, Caption);
        call.Prompt = Prompt;
        call.Start = Text;
        TAnswer a;
        if (!Take(a)) return false;
        Text = a.Text;
        return call.Answered = true;
    }
    bool ChooseItem(QWidget* Owner, const QString& Caption, const QString& Prompt, const QStringList& Items,
                    int& Index) override {
        TCall& call = Record(TDialogKind::ChooseItem, Owner, Caption);
        call.Prompt = Prompt;
        call.Items = Items;
        TAnswer a;
        if (!Take(a) || a.Index < 0 || a.Index >= Items.size()) return false;
        Index = a.Index;
        return call.Answered = true;
    }
    bool ChooseColor(QWidget* Owner, TColor& Color) override {
        TCall& call = Record(TDialogKind::ChooseColor, Owner, {});
        call.StartColor = Color;
        TAnswer a;
        if (!Take(a)) return false;
        Color = a.Color;
        return call.Answered = true;
    }

private:
    struct TAnswer {
        bool Cancel = true;
        QStringList Names;
        QString Text;
        int Index = -1;
        TColor Color = 0;
    };
    std::deque<TAnswer> FAnswers;
    IDialogService* FPrevious = nullptr;

    TCall& Record(TDialogKind Kind, QWidget* Owner, const QString& Caption) {
        TCall call;
        call.Kind = Kind;
        call.Owner = Owner;
        call.Caption = Caption;
        Calls.append(call);
        return Calls.last();
    }
    bool Take(TAnswer& A) {
        if (FAnswers.empty()) return false;
        A = FAnswers.front();
        FAnswers.pop_front();
        return !A.Cancel;
    }
    bool FileAnswer(TDialogKind Kind, const TFileQuestion& Q, QStringList& Names) {
        TCall& call = Record(Kind, Q.Owner, Q.Caption);
        call.File = Q;
        TAnswer a;
        if (!Take(a)) return false;
        Names = a.Names;
        return call.Answered = true;
    }
};
