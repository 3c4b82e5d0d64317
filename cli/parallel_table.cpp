#include "cli/parallel_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace talvern::cli {
namespace {

using namespace table_text;

// A run of records copied out of the reader, then their rows.
struct Batch {
    std::string bytes;                  // each record's stretch of fields, back to back
    std::vector<std::size_t> bounds;    // where each field begins and ends in bytes
    std::vector<std::size_t> fieldEnds; // where each record's fields end in bounds (by pairs)
    std::vector<std::int64_t> lines;    // each record's line
    GrowingBytes output;                // the rows, formatted
    TableResult counts;

    [[nodiscard]] std::size_t Records() const noexcept { return lines.size(); }
};

// A batch's bytes are capped too, for records with huge quoted fields.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Copies the next records into `batch`, each in one piece (its fields lie in
// order in one stretch of the reader's memory); false once the reader has
// none left (at the end or on an error).
bool ReadBatch(RecordReader &reader, Batch &batch, std::size_t records) {
    batch.bytes.clear();
    batch.bounds.clear();
    batch.fieldEnds.clear();
    batch.lines.clear();
    while (batch.Records() < records && batch.bytes.size() < kBatchBytes) {
        if (!reader.Next()) return false;
        const std::vector<std::string_view> &fields = reader.Fields();
        const char *const first = fields.front().data();
        const std::size_t offset = batch.bytes.size();
        batch.bytes.append(first, static_cast<std::size_t>(fields.back().data() + fields.back().size() - first));
        for (const std::string_view field : fields) {
            const auto begin = offset + static_cast<std::size_t>(field.data() - first);
            batch.bounds.push_back(begin);
            batch.bounds.push_back(begin + field.size());
        }
        batch.fieldEnds.push_back(batch.bounds.size());
        batch.lines.push_back(reader.Line());
    }
    return true;
}

// Collects a RowWriter's bytes in whichever string it is pointed at; between
// batches, in one of its own, so that a flush (the writer's destructor's)
// never touches a batch the reading thread has.
class StringTarget final : public ByteSink {
public:
    void Write(std::string_view bytes) override { target_->Put(bytes); }
    void Point(GrowingBytes &target) noexcept { target_ = &target; }
    void Release() noexcept { target_ = &idle_; }

private:
    GrowingBytes idle_;
    GrowingBytes *target_ = &idle_;
};

// A batch's rows stay in the writer's buffer, handed over whole at its end,
// unless they grow past this.
constexpr std::size_t kBatchOutputBytes = std::size_t{1} << 24;

// What one computing thread keeps.
struct BatchWorker {
    explicit BatchWorker(const TableRows &rows)
        : scratch(rows.NewScratch()), writer(target, rows.Options().Format, rows.ExtrasWritten(),
                                             rows.PassThroughNames(), rows.DesignsWritten(), kBatchOutputBytes) {}

    void Compute(const TableRows &rows, Batch &batch) {
        batch.output.Clear();
        batch.counts = {};
        target.Point(batch.output);
        std::size_t bound = 0;
        for (std::size_t r = 0; r < batch.Records(); ++r) {
            fields.clear();
            for (; bound < batch.fieldEnds[r]; bound += 2) {
                fields.emplace_back(batch.bytes.data() + batch.bounds[bound],
                                    batch.bounds[bound + 1] - batch.bounds[bound]);
            }
            const RowResult row = rows.Compute(fields, batch.lines[r], scratch);
            Count(row, batch.counts);
            writer.Write(row, scratch.PassThrough);
        }
        writer.TakeRows(batch.output);
        target.Release();
    }

    TableRows::Scratch scratch;
    std::vector<std::string_view> fields;
    StringTarget target;
    RowWriter writer;
};

// The reading thread copies batches of records into a ring of slots and
// does nothing else; the workers compute and format each batch into its own
// output, and whichever worker finds the oldest batch done writes it, and
// the done ones after it, in input order, while the others go on computing.
// The ring bounds memory, whatever the number of rows. A thread is woken
// only when it waits for what it is told.
class ParallelRun {
public:
    ParallelRun(ByteSink &output, const TableRows &rows, unsigned threads, TableResult &result)
        : output_(output), rows_(rows), threads_(threads), result_(result), slots_(2 * std::size_t{threads} + 2),
          states_(slots_.size(), State::Free) {}

    void Run(RecordReader &reader, const RowsWritten &rowsWritten);

private:
    enum class State { Free, Queued, Done };

    // Computes queued batches until the end.
    void Work();
    // Writes the done batches from the oldest on; called with the lock held
    // by a worker that finds no other writing, and returns with it held.
    void WriteDone(std::unique_lock<std::mutex> &lock);
    void Submit(std::size_t slot);
    // Waits for `slot` to be free.
    void AwaitFree(std::size_t slot);
    void Finish();

    ByteSink &output_;
    const TableRows &rows_;
    unsigned threads_;
    TableResult &result_;
    std::vector<Batch> slots_;
    std::vector<State> states_;
    std::deque<std::size_t> queue_;
    bool finished_ = false;   // no more batches will be queued
    bool writing_ = false;    // a worker holds the output
    std::size_t written_ = 0; // batches written, in order
    unsigned idle_ = 0;       // workers waiting for a batch
    bool readerWaits_ = false;
    std::atomic<std::int64_t> rowsDone_{0};
    std::mutex mutex_;
    std::condition_variable queued_; // a batch to compute, or the end
    std::condition_variable freed_;  // a slot written and free again
};

void ParallelRun::WriteDone(std::unique_lock<std::mutex> &lock) {
    writing_ = true;
    const std::size_t count = slots_.size();
    while (states_[written_ % count] == State::Done) {
        Batch &batch = slots_[written_ % count];
        lock.unlock();
        output_.Write(batch.output.View());
        AddCounts(batch.counts, result_);
        rowsDone_.store(result_.Rows, std::memory_order_relaxed);
        lock.lock();
        states_[written_ % count] = State::Free;
        ++written_;
        if (readerWaits_) freed_.notify_one();
    }
    writing_ = false;
}

void ParallelRun::Work() {
    BatchWorker worker(rows_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !finished_) {
            ++idle_;
            queued_.wait(lock, [&] { return !queue_.empty() || finished_; });
            --idle_;
        }
        if (queue_.empty()) return;
        const std::size_t slot = queue_.front();
        queue_.pop_front();
        lock.unlock();
        worker.Compute(rows_, slots_[slot]);
        lock.lock();
        states_[slot] = State::Done;
        if (!writing_) WriteDone(lock);
    }
}

void ParallelRun::Submit(std::size_t slot) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        states_[slot] = State::Queued;
        queue_.push_back(slot);
        wake = idle_ > 0;
    }
    if (wake) queued_.notify_one();
}

void ParallelRun::AwaitFree(std::size_t slot) {
    std::unique_lock lock(mutex_);
    readerWaits_ = true;
    freed_.wait(lock, [&] { return states_[slot] == State::Free; });
    readerWaits_ = false;
}

void ParallelRun::Finish() {
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    queued_.notify_all();
}

void ParallelRun::Run(RecordReader &reader, const RowsWritten &rowsWritten) {
    const std::size_t batchRecords = rows_.Options().BatchRecords;
    // A table that fits in one batch is computed on this thread.
    bool more = ReadBatch(reader, slots_[0], batchRecords);
    if (!more) {
        BatchWorker worker(rows_);
        worker.Compute(rows_, slots_[0]);
        output_.Write(slots_[0].output.View());
        AddCounts(slots_[0].counts, result_);
        return;
    }
    std::vector<std::jthread> workers;
    workers.reserve(threads_);
    for (unsigned t = 0; t < threads_; ++t)
        workers.emplace_back([this] { Work(); });
    Submit(0);
    for (std::size_t read = 1; more; ++read) {
        const std::size_t slot = read % slots_.size();
        AwaitFree(slot);
        if (rowsWritten) rowsWritten(rowsDone_.load(std::memory_order_relaxed));
        Batch &batch = slots_[slot];
        more = ReadBatch(reader, batch, batchRecords);
        if (batch.Records() == 0) break;
        Submit(slot);
    }
    Finish();
    workers.clear(); // joins them, every batch written
}

} // namespace

TableResult ProcessTable(ByteSource &input, ByteSink &output, const TableOptions &options,
                         const RowsWritten &rowsWritten) {
    const unsigned threads = options.Threads != 0 ? options.Threads : std::max(1U, std::thread::hardware_concurrency());
    if (threads == 1) return table_text::ProcessTable(input, output, options, rowsWritten);
    return table_text::ProcessTable(
        input, output, options, rowsWritten,
        [threads](RecordReader &reader, ByteSink &sink, const TableRows &rows, TableResult &result,
                  const RowsWritten &written) { ParallelRun(sink, rows, threads, result).Run(reader, written); });
}

} // namespace talvern::cli
