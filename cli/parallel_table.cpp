#include "cli/parallel_table.h"

#include <algorithm>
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
    std::string bytes;                   // the fields, back to back
    std::vector<std::size_t> fieldEnds;  // where each field ends in bytes
    std::vector<std::size_t> recordEnds; // where each record's fields end in fieldEnds
    std::vector<std::int64_t> lines;     // each record's line
    std::string output;                  // the rows, formatted
    TableResult counts;

    [[nodiscard]] std::size_t Records() const noexcept { return lines.size(); }
};

// A batch's bytes are capped too, for records with huge quoted fields.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

// Copies the next records into `batch`; false once the reader has none left
// (at the end or on an error).
bool ReadBatch(RecordReader &reader, Batch &batch, std::size_t records) {
    batch.bytes.clear();
    batch.fieldEnds.clear();
    batch.recordEnds.clear();
    batch.lines.clear();
    while (batch.Records() < records && batch.bytes.size() < kBatchBytes) {
        if (!reader.Next()) return false;
        for (const std::string_view field : reader.Fields()) {
            batch.bytes += field;
            batch.fieldEnds.push_back(batch.bytes.size());
        }
        batch.recordEnds.push_back(batch.fieldEnds.size());
        batch.lines.push_back(reader.Line());
    }
    return true;
}

// Collects a RowWriter's bytes in whichever string it is pointed at; between
// batches, in one of its own, so that a flush (the writer's destructor's)
// never touches a batch the reading thread has.
class StringTarget final : public ByteSink {
public:
    void Write(std::string_view bytes) override { target_->append(bytes); }
    void Point(std::string &target) noexcept { target_ = &target; }
    void Release() noexcept { target_ = &idle_; }

private:
    std::string idle_;
    std::string *target_ = &idle_;
};

// What one computing thread keeps.
struct BatchWorker {
    explicit BatchWorker(const TableRows &rows)
        : scratch(rows.NewScratch()),
          writer(target, rows.Options().Format, rows.ExtrasWritten(), rows.PassThroughNames(), rows.DesignsWritten()) {}

    void Compute(const TableRows &rows, Batch &batch) {
        batch.output.clear();
        batch.counts = {};
        target.Point(batch.output);
        std::size_t field = 0;
        for (std::size_t r = 0; r < batch.Records(); ++r) {
            fields.clear();
            for (; field < batch.recordEnds[r]; ++field) {
                const std::size_t begin = field == 0 ? 0 : batch.fieldEnds[field - 1];
                fields.emplace_back(batch.bytes.data() + begin, batch.fieldEnds[field] - begin);
            }
            const RowResult row = rows.Compute(fields, batch.lines[r], scratch);
            Count(row, batch.counts);
            writer.Write(row, scratch.PassThrough);
        }
        writer.Flush();
        target.Release();
    }

    TableRows::Scratch scratch;
    std::vector<std::string_view> fields;
    StringTarget target;
    RowWriter writer;
};

// The reading thread copies batches of records into a ring of slots, the
// workers compute and format each into its own output, and the reading
// thread writes the outputs in input order as they are done: the ring
// bounds memory, whatever the number of rows.
void WriteInParallel(RecordReader &reader, ByteSink &output, const TableRows &rows, unsigned threads,
                     TableResult &result, const RowsWritten &rowsWritten) {
    const std::size_t batchRecords = rows.Options().BatchRecords;
    const std::size_t slotCount = 2 * std::size_t{threads} + 2;
    std::vector<Batch> slots(slotCount);
    const auto write = [&](const Batch &batch) {
        output.Write(batch.output);
        AddCounts(batch.counts, result);
        if (rowsWritten) rowsWritten(result.Rows);
    };

    // A table that fits in one batch is computed on this thread.
    bool more = ReadBatch(reader, slots[0], batchRecords);
    if (!more) {
        BatchWorker worker(rows);
        worker.Compute(rows, slots[0]);
        write(slots[0]);
        return;
    }

    enum class State { Free, Queued, Done };
    std::vector<State> states(slotCount, State::Free);
    std::deque<std::size_t> queue;
    bool finished = false;
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable done;
    const auto submit = [&](std::size_t slot) {
        {
            const std::lock_guard lock(mutex);
            states[slot] = State::Queued;
            queue.push_back(slot);
        }
        queued.notify_one();
    };
    // Waits for the slot's batch (or only checks, without `wait`) and writes it.
    const auto writeWhenDone = [&](std::size_t slot, bool wait) {
        {
            std::unique_lock lock(mutex);
            if (wait) {
                done.wait(lock, [&] { return states[slot] == State::Done; });
            } else if (states[slot] != State::Done) {
                return false;
            }
        }
        write(slots[slot]);
        const std::lock_guard lock(mutex);
        states[slot] = State::Free;
        return true;
    };

    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            BatchWorker worker(rows);
            for (;;) {
                std::size_t slot = 0;
                {
                    std::unique_lock lock(mutex);
                    queued.wait(lock, [&] { return !queue.empty() || finished; });
                    if (queue.empty()) return;
                    slot = queue.front();
                    queue.pop_front();
                }
                worker.Compute(rows, slots[slot]);
                {
                    const std::lock_guard lock(mutex);
                    states[slot] = State::Done;
                }
                done.notify_one();
            }
        });
    }

    submit(0);
    std::size_t read = 1;    // batches read
    std::size_t written = 0; // batches written
    while (more) {
        while (written < read && writeWhenDone(written % slotCount, read - written == slotCount))
            ++written;
        Batch &batch = slots[read % slotCount];
        more = ReadBatch(reader, batch, batchRecords);
        if (batch.Records() == 0) break;
        submit(read % slotCount);
        ++read;
    }
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    queued.notify_all();
    for (; written < read; ++written)
        writeWhenDone(written % slotCount, true);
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
