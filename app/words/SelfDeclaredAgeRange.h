#pragma once
// The age range as the user declares it: Linux has no service that knows the user's age, so the
// question is put to the user in a modal dialog, "Are you 13 or older?", with "Yes" (a range from the
// gate up), "No" (a range below it) and "Cancel" (declining to share). The age is not verified and the
// answer is not kept. The dialog that shows the question (AgeQuestionDialog.qml) tells this object
// when it is there; without one the question cannot be shown, and asking fails.

#include <memory>

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/words/AgeRangeService.h"

namespace harmolade {

class SelfDeclaredAgeRange : public AgeRangeService {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the age question.")
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(QString question READ question NOTIFY askingChanged)
    Q_PROPERTY(QString yesText READ yesText CONSTANT)
    Q_PROPERTY(QString noText READ noText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)

public:
    static constexpr const char* kErrorDomain = "AgeRange";

    using AgeRangeService::AgeRangeService;
    ~SelfDeclaredAgeRange() override;

    // Fails at once when no dialog can show the question, or while another question is open.
    QFuture<Result<AgeRangeResponse>> requestAgeRange(int gate) override;

    bool asking() const { return pending_ != nullptr; }
    // "Are you 13 or older?" for the gate asked about; empty while nothing is asked.
    QString question() const;
    QString yesText() const { return QStringLiteral("Yes"); }
    QString noText() const { return QStringLiteral("No"); }
    QString cancelText() const { return QStringLiteral("Cancel"); }

    // The user's answers; ignored while nothing is asked. Closing the dialog otherwise is Cancel.
    Q_INVOKABLE void answerYes();
    Q_INVOKABLE void answerNo();
    Q_INVOKABLE void cancel();

    // A dialog that can show the question appeared or went away. The last one going while a question
    // is open counts as Cancel.
    Q_INVOKABLE void presenterAppeared();
    Q_INVOKABLE void presenterGone();

signals:
    void askingChanged();

private:
    void finish(Result<AgeRangeResponse> answer);

    std::unique_ptr<QPromise<Result<AgeRangeResponse>>> pending_;
    int gate_ = 0;
    int presenters_ = 0;
};

}  // namespace harmolade
