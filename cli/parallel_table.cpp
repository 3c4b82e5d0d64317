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
// The ring bounds memory, whatever the number of rows.
void WriteInParallel(RecordReader &reader, ByteSink &output, const TableRows &rows, unsigned threads,
                     TableResult &result, const RowsWritten &rowsWritten) {
    const std::size_t batchRecords = rows.Options().BatchRecords;
    const std::size_t slotCount = 2 * std::size_t{threads} + 2;
    std::vector<Batch> slots(slotCount);

    // A table that fits in one batch is computed on this thread.
    bool more = ReadBatch(reader, slots[0], batchRecords);
    if (!more) {
        BatchWorker worker(rows);
        worker.Compute(rows, slots[0]);
        output.Write(slots[0].output.View());
        AddCounts(slots[0].counts, result);
        return;
    }

    enum class State { Free, Queued, Done };
    std::vector<State> states(slotCount, State::Free);
    std::deque<std::size_t> queue;
    bool finished = false;   // no more batches will be queued
    bool writing = false;    // a worker holds the output
    std::size_t written = 0; // batches written, in order
    std::atomic<std::int64_t> rowsDone{0};
    std::mutex mutex;
    std::condition_variable queued; // a batch to compute, or the end
    std::condition_variable freed;  // a slot written and free again

    // Writes the done batches from the oldest on; called with the lock held
    // by a worker that finds no other writing, and returns with it held.
    const auto writeDone = [&](std::unique_lock<std::mutex> &lock) {
        writing = true;
        while (states[written % slotCount] == State::Done) {
            Batch &batch = slots[written % slotCount];
            lock.unlock();
            output.Write(batch.output.View());
            AddCounts(batch.counts, result);
            rowsDone.store(result.Rows, std::memory_order_relaxed);
            lock.lock();
            states[written % slotCount] = State::Free;
            ++written;
            freed.notify_one();
        }
        writing = false;
    };

    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            BatchWorker worker(rows);
            std::unique_lock lock(mutex);
            for (;;) {
                queued.wait(lock, [&] { return !queue.empty() || finished; });
                if (queue.empty()) return;
                const std::size_t slot = queue.front();
                queue.pop_front();
                lock.unlock();
                worker.Compute(rows, slots[slot]);
                lock.lock();
                states[slot] = State::Done;
                if (!writing) writeDone(lock);
            }
        });
    }

    const auto submit = [&](std::size_t slot) {
        {
            const std::lock_guard lock(mutex);
            states[slot] = State::Queued;
            queue.push_back(slot);
        }
        queued.notify_one();
    };
    submit(0);
    std::size_t read = 1; // batches read
    while (more) {
        const std::size_t slot = read % slotCount;
        {
            std::unique_lock lock(mutex);
            freed.wait(lock, [&] { return states[slot] == State::Free; });
        }
        if (rowsWritten) rowsWritten(rowsDone.load(std::memory_order_relaxed));
        Batch &batch = slots[slot];
        more = ReadBatch(reader, batch, batchRecords);
        if (batch.Records() == 0) break;
        submit(slot);
        ++read;
    }
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    queued.notify_all();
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
                  const RowsWritten &written) { WriteInParallel(reader, sink, rows, threads, result, written); });
}

} // namespace talvern::cli
