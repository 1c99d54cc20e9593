/*
 * Checks the note store through its own calls: tracks and notes go in by start_track, store_note,
 * mark_last_note and set_track_text, and come back out by find_track, track_text and
 * for_each_note. The store lives in globals, so the fixture resets them around each test and a
 * test reads them directly. Lack of memory is played out by setting store_allocations_left to 0
 * and then back to -1, with the messages compared as a whole list. The last test fills the store
 * by a full conversion instead.
 */
#include "tablature/note_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "driver/run.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"

namespace {

class NoteStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab_options = tab_options_record{};
        reset_engine_state();
        store_allocations_left = -1;
        // Tests compare the complete list of messages, so one left from an earlier test would make
        // them fail.
        reported_errors.clear();
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT ends a test early, so a limit of 0 set there does not
        // outlast the test.
        store_allocations_left = -1;
        free_tracks();
    }
};

// Copies the notes of all blocks into one flat vector, so a test can index them without regard to
// block borders.
std::vector<note_entry> notes_of(const track_record& track)
{
    std::vector<note_entry> notes;
    for_each_note(track, [&](const note_entry& note) { notes.push_back(note); });
    return notes;
}

TEST_F(NoteStore, KeepsTracksInOrderAndCountsTheEmptyOnes)
{
    start_track();
    store_note(0, 60, 0);
    start_track();  // a chunk of meta events only
    start_track();
    store_note(5, 62, 1);

    ASSERT_NE(find_track(2), nullptr);
    // Index 2 is remembered from the line before. The walk for 3 goes on from there, runs off the
    // end and leaves the remembered track as it was.
    EXPECT_EQ(find_track(3), nullptr);
    EXPECT_EQ(find_track(2), current_track);
    EXPECT_EQ(notes_of(*find_track(2))[0].pitch, 62);
    EXPECT_EQ(count_empty_tracks(), 1);
    // Going back to 0 is below the remembered index 2, so find_track has to start from the head
    // again.
    EXPECT_EQ(track_is_empty(0), 0);
    EXPECT_EQ(track_is_empty(1), 1);
    EXPECT_EQ(track_is_empty(2), 0);
    EXPECT_EQ(track_is_empty(3), 1);  // one past the end
    EXPECT_EQ(track_is_empty(-1), 1);
}

TEST_F(NoteStore, KeepsTheNotesOfAllChannelsOfATrackInReadingOrder)
{
    start_track();
    store_note(10, 36, 9);
    store_note(0, 64, 0);
    store_note(0, 38, 9);
    store_note(7, 200, 300);  // a damaged file: only the low eight bits are kept

    std::vector<note_entry> notes = notes_of(*current_track);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].dt, 10);
    EXPECT_EQ(notes[0].pitch, 36);
    EXPECT_EQ(notes[0].channel, 9);
    EXPECT_EQ(notes[1].dt, 0);
    EXPECT_EQ(notes[1].channel, 0);
    EXPECT_EQ(notes[2].pitch, 38);
    EXPECT_EQ(notes[3].pitch, 200);
    // 300 is 0x12C and its low byte 0x2C, so 44 is stored. The pitch 200 fits a byte and stays
    // whole, although it is above 127.
    EXPECT_EQ(notes[3].channel, 300 & 0xFF);
    for (const note_entry& note : notes)
        EXPECT_EQ(note.special, ' ');
    // Four notes fit the first block of 16, so the newest is entry 3 of the last block.
    EXPECT_EQ(last_note, &current_track->notes.last->entries[3]);
}

TEST_F(NoteStore, LongTracksSpanGrowingBlocksWithoutLosingOrder)
{
    start_track();
    // Enough to pass the doubling stage: twelve blocks from 16 to 32768 hold 65520 notes, and the
    // other 234480 take four blocks of 65536.
    const int count = 300000;
    for (int i = 0; i < count; ++i)
        store_note(i, i % 128, i % 16);

    int index = 0;
    bool in_order = true;
    for_each_note(*current_track, [&](const note_entry& note) {
        in_order = in_order && note.dt == index && note.pitch == index % 128;
        ++index;
    });
    EXPECT_TRUE(in_order);
    EXPECT_EQ(index, count);
    EXPECT_EQ(current_track->notes.count, static_cast<size_t>(count));

    std::vector<uint32_t> capacities;
    for (const note_block* block = current_track->notes.first; block != nullptr; block = block->next)
        capacities.push_back(block->capacity);
    // Stops the test here if there are too few blocks, since index 12 is read below.
    ASSERT_GE(capacities.size(), 14u);
    EXPECT_EQ(capacities[0], 16u);
    EXPECT_EQ(capacities[1], 32u);
    EXPECT_EQ(capacities[12], 65536u);
    EXPECT_EQ(capacities.back(), 65536u);
    EXPECT_EQ(notes_of(*current_track).back().dt, count - 1);
}

TEST_F(NoteStore, TimeSignatureIsInheritedFromThePreviousTrack)
{
    // A 0 means that the track sets no time signature of its own and keeps what start_track copied
    // from the track before: 3/4 for track 1, 6/8 for track 3.
    const int set_numerator[] = {3, 0, 6, 0};
    const int set_denominator[] = {4, 0, 8, 0};
    for (int t = 0; t < 4; ++t) {
        start_track();
        if (set_numerator[t] != 0) {
            current_track->time_sig_numerator = static_cast<int16_t>(set_numerator[t]);
            current_track->time_sig_denominator = static_cast<int16_t>(set_denominator[t]);
        }
    }
    const int expected[4][2] = {{3, 4}, {3, 4}, {6, 8}, {6, 8}};
    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(find_track(t)->time_sig_numerator, expected[t][0]) << "track " << t;
        EXPECT_EQ(find_track(t)->time_sig_denominator, expected[t][1]) << "track " << t;
    }

    // With the store emptied there is no previous track, so the next one gets 4/4 and not the 6/8
    // set last.
    free_tracks();
    start_track();
    EXPECT_EQ(current_track->time_sig_numerator, 4);
    EXPECT_EQ(current_track->time_sig_denominator, 4);
    EXPECT_STREQ(track_text(*current_track, text_kind::track_name), "");
    EXPECT_STREQ(track_text(*current_track, text_kind::marker), "");
}

TEST_F(NoteStore, MarkersGoToTheLastNoteOfTheCurrentTrackOnly)
{
    start_track();
    store_note(0, 60, 0);
    mark_last_note('C');
    mark_last_note('C');
    store_note(1, 62, 0);
    mark_last_note('C');
    // A note holds one marker, so W replaces the C.
    mark_last_note('W');
    start_track();
    // start_track has set last_note to null, which keeps this marker off the last note of track 1.
    mark_last_note('P');  // before the first note of track 2: marks nothing
    store_note(0, 64, 0);

    std::vector<note_entry> first = notes_of(*find_track(0));
    EXPECT_EQ(first[0].special, 'C');
    EXPECT_EQ(first[1].special, 'W');
    EXPECT_EQ(notes_of(*find_track(1))[0].special, ' ');
}

TEST_F(NoteStore, StartTrackClearsThePendingTicks)
{
    pending_ticks = 77;
    start_track();
    EXPECT_EQ(pending_ticks, 0);
    EXPECT_EQ(last_note, nullptr);
}

TEST_F(NoteStore, RangeCountsEveryNoteEvenADroppedOne)
{
    EXPECT_EQ(count_empty_tracks(), 0);
    // store_note widens the range before it looks for a track, so 30 stays the lowest pitch
    // although the note is dropped.
    store_note(0, 30, 0);  // no track yet
    ASSERT_EQ(reported_errors, std::vector<std::string>{"Uninitalized track !!!!"});
    start_track();
    store_note(0, 90, 0);
    store_note(0, 50, 0);
    EXPECT_EQ(lowest_note, 30);
    EXPECT_EQ(highest_note, 90);
    EXPECT_EQ(notes_of(*current_track).size(), 2u);
}

TEST_F(NoteStore, DebugTracesTheChannelOfEveryNote)
{
    tab_options.debug = 1;
    start_track();
    std::string text = capture_output([] {
        store_note(0, 60, 9);
        // This note has room in the block, yet must still take the slow path, where the trace is
        // printed.
        store_note(0, 61, 15);
    });
    EXPECT_EQ(text, "CH = 9.\r\nCH = 15.\r\n");
}

TEST_F(NoteStore, FreeTracksEmptiesTheStore)
{
    start_track();
    store_note(0, 60, 0);
    start_track();
    free_tracks();
    EXPECT_EQ(track_list, nullptr);
    EXPECT_EQ(current_track, nullptr);
    EXPECT_EQ(last_note, nullptr);
    EXPECT_EQ(count_empty_tracks(), 0);
    start_track();  // the next run starts a fresh list
    EXPECT_EQ(track_list, current_track);
    EXPECT_EQ(track_list->next, nullptr);
}

TEST_F(NoteStore, FirstRecordOutOfMemoryDropsTheChunkAndTriesAgainNextTime)
{
    // Refuses the very first allocation, the track record itself.
    store_allocations_left = 0;
    start_track();
    EXPECT_EQ(track_list, nullptr);
    EXPECT_EQ(current_track, nullptr);
    store_note(0, 60, 0);
    store_allocations_left = -1;
    start_track();
    ASSERT_NE(track_list, nullptr);
    EXPECT_EQ(track_list, current_track);
    EXPECT_EQ(track_list->time_sig_numerator, 4);
    // The first record's message has a small e in "exhausted", unlike the store's other memory
    // messages; the comparison is exact.
    EXPECT_EQ(reported_errors, (std::vector<std::string>{"Memory exhausted!", "Uninitalized track !!!!"}));
}

TEST_F(NoteStore, LaterRecordOutOfMemoryLeavesNotesInThePreviousTrack)
{
    start_track();
    store_note(0, 60, 0);
    track_record* first = current_track;
    store_allocations_left = 0;
    start_track();
    EXPECT_EQ(current_track, first);
    // start_track clears last_note before it tries to allocate, so the failure leaves it null
    // while current_track still points to the first track.
    EXPECT_EQ(last_note, nullptr);
    store_allocations_left = -1;
    store_note(3, 62, 0);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(notes_of(*first).size(), 2u);
    EXPECT_EQ(reported_errors, std::vector<std::string>{"Memory Exhausted!"});
    start_track();  // memory is back: the next chunk links on as usual
    // The tail of the list moves only when a record was made, so the new one links directly to the
    // first.
    EXPECT_EQ(first->next, current_track);
}

TEST_F(NoteStore, TextsTakeRoomOnlyWhenOneArrives)
{
    start_track();
    set_track_text(*current_track, text_kind::lyric, "");
    EXPECT_EQ(current_track->texts, nullptr) << "an empty text needs no room";
    set_track_text(*current_track, text_kind::track_name, "Lead");
    set_track_text(*current_track, text_kind::track_name, "Bass");
    EXPECT_STREQ(track_text(*current_track, text_kind::track_name), "Bass");
    EXPECT_STREQ(track_text(*current_track, text_kind::lyric), "");
    // The table exists by now, so an empty text is not skipped: it frees "Bass" and leaves a null
    // entry, read back as "".
    set_track_text(*current_track, text_kind::track_name, "");
    EXPECT_STREQ(track_text(*current_track, text_kind::track_name), "");

    // Out of memory for the text, then for a second track's first table.
    set_track_text(*current_track, text_kind::marker, "Intro");
    start_track();
    store_allocations_left = 0;
    // The first track already has its table, so it is the copy of the text that fails. The old
    // text is freed only after a copy succeeds, hence "Intro" survives.
    set_track_text(*track_list, text_kind::marker, "Verse");
    set_track_text(*current_track, text_kind::text, "lost");
    store_allocations_left = -1;
    EXPECT_STREQ(track_text(*track_list, text_kind::marker), "Intro") << "the text before stays";
    EXPECT_STREQ(track_text(*current_track, text_kind::text), "");
    EXPECT_EQ(reported_errors, (std::vector<std::string>{"Memory Exhausted!", "Memory Exhausted!"}));
}

TEST_F(NoteStore, NoteOutOfMemoryDropsOnlyThatNote)
{
    start_track();
    for (int i = 0; i < 16; ++i)  // fills the first block
        store_note(0, 40 + i, 0);
    note_entry* before = last_note;
    store_allocations_left = 0;
    // The 17th note needs a new block of 32, which is refused. The list and last_note stay as they
    // were, but the range already counts 100.
    store_note(0, 100, 0);
    EXPECT_EQ(last_note, before);
    EXPECT_EQ(highest_note, 100);
    store_allocations_left = -1;
    // The full block is still the last one, so this note asks for a new block again and now gets
    // it.
    store_note(0, 101, 0);
    std::vector<note_entry> notes = notes_of(*current_track);
    ASSERT_EQ(notes.size(), 17u);
    EXPECT_EQ(notes.back().pitch, 101);
    EXPECT_EQ(reported_errors, std::vector<std::string>{"Memory Exhausted!"});
}

// Through the real reader: the store sees what the decoder hands it.
TEST_F(NoteStore, ThreeChunksGiveThreeRecordsAndMarkersStayInTheirTrack)
{
    // The control change in the first chunk follows a note and marks it. The program change in the
    // third comes before that chunk's first note, while last_note is null, so it has no note to
    // mark.
    bytes file = midi_file_of(1, 96,
                              {note_on(0, 0, 60, 100) + spell("00 B0 07 64") + end_of_track(),
                               meta_text(0, 3, "Tempo only") + end_of_track(),
                               spell("00 C0 05") + note_on(10, 0, 64, 100) + note_on(0, 0, 67, 0) + end_of_track()});
    tab_options_record options;
    options.print_tab = 0;
    conversion_result result = convert_bytes(file, options);
    ASSERT_TRUE(result.errors.empty());
    // The store is emptied when a run starts, not when it ends, so the tracks can still be read
    // here.
    EXPECT_EQ(count_empty_tracks(), 1);
    EXPECT_EQ(notes_of(*find_track(0))[0].special, 'C');
    std::vector<note_entry> third = notes_of(*find_track(2));
    ASSERT_EQ(third.size(), 1u);  // a note-on of velocity 0 is no note
    EXPECT_EQ(third[0].special, ' ');
    EXPECT_EQ(third[0].dt, 10);
    EXPECT_EQ(lowest_note, 60);
    // Pitch 67 is missing from the range too. As store_note counts whatever it is handed, the
    // note-on of velocity 0 did not get that far.
    EXPECT_EQ(highest_note, 64);
}

}
