#include "cli/parallel_table.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvern::cli {
namespace {

using namespace table_text;

// A block of input cut at a record's end, then its rows.
struct Batch {
    std::unique_ptr<char[]> bytes; // the text, whole records, in the first `size` bytes
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::int64_t line = 0; // the line the text starts on
    GrowingBytes output;   // the rows, formatted
    TableResult counts;
    std::int64_t lastLine = 0; // the last record's, 0 for none
    std::string error;         // what stopped the reading in this block (an unclosed quote)

    [[nodiscard]] std::string_view Text() const noexcept { return {bytes.get(), size}; }

    // Makes room for `wanted` bytes, keeping the first `kept`.
    void Reserve(std::size_t wanted, std::size_t kept) {
        if (wanted <= capacity) return;
        auto more = std::make_unique_for_overwrite<char[]>(wanted);
        std::copy_n(bytes.get(), kept, more.get());
        bytes = std::move(more);
        capacity = wanted;
    }
};

// Cuts the rest of a reader's input into blocks of whole records. Only this
// looks at the text on the reading thread: a search for quotes and line ends,
// and a count of line breaks, so that each block knows its first line.
class BlockCutter {
public:
    BlockCutter(RecordReader &reader, std::size_t blockBytes)
        : reader_(reader), blockBytes_(std::max<std::size_t>(blockBytes, 1)) {
        const RecordReader::Unparsed rest = reader.Rest();
        carry_.assign(rest.Text);
        line_ = rest.Line;
    }

    // Reads the next block into `batch`: the part record left from the last,
    // then more up to blockBytes in all, cut after its last whole record;
    // with no whole record, as much again until one ends. False once none is
    // left.
    bool Next(Batch &batch) {
        if (AtEnd()) return false;
        std::size_t limit = blockBytes_;
        std::size_t size = carry_.size();
        batch.Reserve(std::max(size, limit), 0);
        std::copy(carry_.begin(), carry_.end(), batch.bytes.get());
        for (;;) {
            while (size < limit && !end_) {
                const std::size_t got = reader_.ReadText(batch.bytes.get() + size, limit - size);
                end_ = got == 0;
                size += got;
            }
            const std::string_view text(batch.bytes.get(), size);
            const bool whole = end_ && size <= limit; // the rest of the input
            const std::size_t cut = reader_.WholeRecords(text.substr(0, limit), whole);
            if (cut > 0 || whole) {
                carry_.assign(text.substr(cut));
                batch.size = cut;
                batch.line = line_;
                if (!whole) line_ += RecordReader::LineBreaks(text.substr(0, cut));
                return cut > 0;
            }
            limit *= 2;
            batch.Reserve(limit, size);
        }
    }

    // Whether every record has been handed out.
    [[nodiscard]] bool AtEnd() const noexcept { return end_ && carry_.empty(); }

private:
    RecordReader &reader_;
    std::size_t blockBytes_;
    std::string carry_; // the start of a record the last block cut off
    std::int64_t line_ = 0;
    bool end_ = false;
};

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
    explicit BatchWorker(const TableRows &rows, char delimiter)
        : scratch(rows.NewScratch()), writer(target, rows.Options().Format, rows.ExtrasWritten(),
                                             rows.PassThroughNames(), rows.DesignsWritten(), kBatchOutputBytes),
          reader(delimiter) {
        writer.WriteFormulasAsText(rows.Options().SpreadsheetSafe);
    }

    // Parses the batch's records where they lie, and computes and formats
    // their rows.
    void Compute(const TableRows &rows, Batch &batch) {
        batch.output.Clear();
        // The batch's buffer becomes the writer's for the next block (TakeRows
        // swaps them): as large as the largest rows so far, it need not grow.
        batch.output.Reserve(largestRows);
        batch.counts = {};
        batch.lastLine = 0;
        target.Point(batch.output);
        reader.Reset(batch.Text(), batch.line);
        while (reader.Next()) {
            const RowResult row = rows.Compute(reader.Fields(), reader.Line(), scratch);
            Count(row, batch.counts);
            writer.Write(row, scratch.PassThrough);
            batch.lastLine = reader.Line();
        }
        batch.error = reader.Error();
        writer.TakeRows(batch.output);
        target.Release();
        largestRows = std::max(largestRows, batch.output.Size());
    }

    TableRows::Scratch scratch;
    StringTarget target;
    RowWriter writer;
    RecordReader reader;
    std::size_t largestRows = 0; // the most bytes of rows of a block
};

// The reading thread reads blocks of text into a ring of slots, cut at
// record ends, and does nothing else; the workers parse their block's
// records, compute and format their rows into the block's own output, and whichever worker finds the oldest batch done
// writes it, and the done ones after it, in input order, while the others go on computing. The ring bounds memory,
// whatever the number of rows. A thread is woken only when it waits for what it is told.
class ParallelRun {
public:
    ParallelRun(ByteSink &output, const TableRows &rows, unsigned threads, TableResult &result)
        : output_(output), rows_(rows), threads_(threads), result_(result), slots_(2 * std::size_t{threads} + 2),
          states_(slots_.size(), State::Free) {}

    // Reads the rest of `reader`'s input, and tells it at the end where the
    // reading ended.

    void Run(RecordReader &reader, const RowsWritten &rowsWritten);

private:
    enum class State { Free, Queued, Done };

    // Computes queued batches until the end.
    void Work();
    // Writes the done batches from the oldest on; called with the lock held
    // by a worker that finds no other writing, and returns with it held.
    void WriteDone(std::unique_lock<std::mutex> &lock);
    void Submit(std::size_t slot);
    // Waits for the slot of the `read`th block to be free: if it is not,
    // until half the ring is, so that the reading thread is woken once for
    // several blocks.
    void AwaitFree(std::size_t read);
    void Finish();
    // Writes a done batch, and keeps where its reading ended.
    void Write(const Batch &batch);

    ByteSink &output_;
    const TableRows &rows_;
    unsigned threads_;
    TableResult &result_;
    char delimiter_ = 0;
    std::int64_t lastLine_ = 0; // the last record's written
    std::string error_;         // what stopped the reading
    std::vector<Batch> slots_;
    std::vector<State> states_;
    std::deque<std::size_t> queue_;
    bool finished_ = false;   // no more batches will be queued
    bool writing_ = false;    // a worker holds the output
    std::size_t written_ = 0; // batches written, in order
    unsigned idle_ = 0;       // workers waiting for a batch
    bool readerWaits_ = false;
    std::size_t readerWaitsFor_ = 0; // the batches written that wake it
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
        Write(batch);
        rowsDone_.store(result_.Rows, std::memory_order_relaxed);
        lock.lock();
        states_[written_ % count] = State::Free;
        ++written_;
        if (readerWaits_ && written_ >= readerWaitsFor_) freed_.notify_one();
    }
    writing_ = false;
}

void ParallelRun::Write(const Batch &batch) {
    output_.Write(batch.output.View());
    AddCounts(batch.counts, result_);
    if (batch.lastLine != 0) lastLine_ = batch.lastLine;
    if (!batch.error.empty()) error_ = batch.error;
}

void ParallelRun::Work() {
    BatchWorker worker(rows_, delimiter_);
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

void ParallelRun::AwaitFree(std::size_t read) {
    std::unique_lock lock(mutex_);
    if (states_[read % slots_.size()] == State::Free) return;
    // The slot was the (read - size)th block's; blocks up to read - 1 are
    // queued, so this many are written in time.
    readerWaitsFor_ = read - slots_.size() / 2;
    readerWaits_ = true;
    freed_.wait(lock, [&] { return written_ >= readerWaitsFor_; });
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
    delimiter_ = reader.Delimiter();
    BlockCutter cutter(reader, rows_.Options().ThreadBlockBytes);
    if (!cutter.Next(slots_[0])) return;
    if (cutter.AtEnd()) { // a table of one block is computed on this thread
        BatchWorker(rows_, delimiter_).Compute(rows_, slots_[0]);
        Write(slots_[0]);
    } else {
        std::vector<std::jthread> workers;
        workers.reserve(threads_);
        for (unsigned t = 0; t < threads_; ++t)
            workers.emplace_back([this] { Work(); });
        Submit(0);
        for (std::size_t read = 1;; ++read) {
            const std::size_t slot = read % slots_.size();
            AwaitFree(read);
            if (rowsWritten) rowsWritten(rowsDone_.load(std::memory_order_relaxed));
            if (!cutter.Next(slots_[slot])) break;
            Submit(slot);
        }
        Finish();
        workers.clear(); // joins them, every batch written
    }
    reader.Finish(lastLine_, std::move(error_));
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
