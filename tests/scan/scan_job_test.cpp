// The scan job's wait: it ends on the page, on an abandoned job, or at once when there is
// nothing to wait for; abandoning clears the page flags and moves the job number on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include "scan/scan_job.h"
#include "support/doubles/scripted_clock.h"

namespace varudo::test {
namespace {

TEST(ScanJobWait, EndsOnThePageOnAnAbandonedJobOrAtOnce) {
    enum class During { page_arrives, job_abandoned, nothing };
    struct Case {
        const char* name;
        bool flag_set;
        bool earlier_job;  // the wait is for a job that was abandoned before it began
        During during;     // what a posted event does in the first wait
        int waits;
        bool result;
    };
    const Case cases[] = {
        {"the page arrives in the first wait", true, false, During::page_arrives, 1, true},
        {"the job is abandoned in the first wait", true, false, During::job_abandoned, 1, false},
        {"the page has come already", false, false, During::nothing, 0, true},
        {"the job was abandoned already", true, true, During::nothing, 0, false},
        {"the page of an abandoned job came", false, true, During::nothing, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanJob job;
        job.number = 4;
        job.store_next_page = c.flag_set;
        const int number = c.earlier_job ? 3 : 4;
        ScriptedClock clock;
        clock.max_waits = 5;
        QObject receiver;
        if (c.during != During::nothing) {
            QMetaObject::invokeMethod(
                &receiver,
                [&job, &c] {
                    if (c.during == During::page_arrives) job.store_next_page = false;
                    if (c.during == During::job_abandoned) job.abandon();
                },
                Qt::QueuedConnection);
        }
        EXPECT_EQ(job.wait_while(&ScanJob::store_next_page, number, clock), c.result);
        EXPECT_EQ(clock.waits, c.waits);
        QCoreApplication::processEvents();
    }
}

TEST(ScanJobWait, AbandonClearsThePageFlagsAndKeepsThePass) {
    ScanJob job;
    job.batch_mode = job.continuous_id_scan = true;
    job.acquisition_pending = job.id_copy_first_side = job.id_copy_second_side = true;
    job.copy_pending = job.store_next_page = true;
    job.abandon();
    job.abandon();
    EXPECT_EQ(job.number, 2);
    for (bool flag : {job.acquisition_pending, job.id_copy_first_side, job.id_copy_second_side, job.copy_pending,
                      job.store_next_page})
        EXPECT_FALSE(flag);
    // The continuous pass itself goes on to its next question.
    EXPECT_TRUE(job.batch_mode);
    EXPECT_TRUE(job.continuous_id_scan);
}

}  // namespace
}  // namespace varudo::test
