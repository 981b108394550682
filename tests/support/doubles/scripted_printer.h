#pragma once
// The printer of the tests.
#include <QImage>
#include <QRect>
#include <vector>

#include "platform/printer.h"

namespace varudo {

// Records the jobs instead of printing them.
class ScriptedPrinter : public Printer {
public:
    struct Job {
        bool landscape = false;
        std::vector<QImage> pictures;
        std::vector<QRect> targets;
        bool ended = false;
    };
    std::vector<Job> jobs;
    bool available = true;
    int width = 2000, height = 3000;  // the page in portrait

    bool start_job(bool landscape, QString* error) override;
    int page_width() const override;
    int page_height() const override;
    void draw_picture(const QImage& picture, const QRect& target) override;
    bool end_job() override;
};

}  // namespace varudo
