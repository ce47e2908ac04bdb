#pragma once

#include "dataservice/TermSignalsData.h"

#include <QWidget>
#include <vector>

// Twelve months of searches as bars, oldest at the left, each with its month's name below
// ("Jan" with the year under January and under the first bar). With no months it says why.
// Screen readers get the figures as its accessible description, month by month.
class MonthlyBarsView : public QWidget {
    Q_OBJECT

public:
    explicit MonthlyBarsView(QWidget* parent = nullptr);

    void setMonths(const std::vector<MonthSearches>& months);
    // No months to show, and why.
    void setUnknown(const QString& why);

    const std::vector<MonthSearches>& months() const { return months_; }
    QString figuresText() const;

    QSize sizeHint() const override { return {420, 150}; }
    QSize minimumSizeHint() const override { return {240, 110}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<MonthSearches> months_;
    QString unknownWhy_;
};
