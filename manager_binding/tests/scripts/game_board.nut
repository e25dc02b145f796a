// The demo game's board rules (data/src/game/board.nut), run without a scene.
Include(g_test_dir + "/../../../data/src/game/board.nut");
local seed = 12345;
function TestRand(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return (seed / 65536) % n; }
function Empty(b) { for (local i = 0; i < b.cells.len(); i++) b.cells[i] = 0; }
function Column(b, x) { local s = ""; for (local y = 0; y < 4; y++) s += b.Get(x, y); return s; }

local b = Board(TestRand);
print(b.Matches().len() + " " + b.Get(0, 4 + 1) + " " + (b.Get(5, 4) > 0)); // expect: 0 0 true

// Three in a row clear; the block above falls into the gap; 30 points.
Empty(b);
b.Set(0, 0, 1); b.Set(1, 0, 1); b.Set(2, 0, 2); b.Set(3, 0, 1); b.Set(2, 1, 3);
b.cursor_x = 2; b.cursor_y = 0;
print(b.Swap() + " " + Column(b, 2) + " " + Column(b, 3) + " " + b.chains); // expect: 30 3000 2000 0

// A swap into an empty cell: the block falls, and its fall completes a column.
Empty(b);
b.Set(0, 0, 4); b.Set(0, 1, 4); b.Set(1, 0, 5); b.Set(1, 1, 5); b.Set(1, 2, 4);
b.cursor_x = 0; b.cursor_y = 2;
print(b.Swap() + " " + Column(b, 0) + " " + Column(b, 1)); // expect: 30 0000 5500

// A chain: the clear of the bottom row drops the row above onto a block
// that completes it (two links: 30 + 60 points).
local k = Board(TestRand);
Empty(k);
k.Set(0, 0, 1); k.Set(1, 0, 1); k.Set(2, 0, 2); k.Set(3, 0, 1);
k.Set(0, 1, 5); k.Set(1, 1, 2); k.Set(2, 1, 2);
k.cursor_x = 2; k.cursor_y = 0;
local won = k.Swap();
print(k.chains + " " + k.best_chain + " " + won + " " + k.score + " " + k.cleared); // expect: 1 2 90 90 6

local c = Board(TestRand);
Empty(c);
c.Set(0, 4, 1); c.Set(1, 4, 1); c.Set(2, 4, 1); c.Set(3, 4, 2);
print(c.Matches().len() + " " + c.combos); // expect: 3 0
local five = Board(TestRand);
Empty(five);
for (local x = 0; x < 5; x++) five.Set(x, 0, 3);
print(five.Settle() + " " + five.combos + " " + five.cleared); // expect: 90 1 5

// Rows rise; a board whose top row is taken when a row must rise is over.
local r = Board(TestRand);
r.rise_every = 3;
local y0 = r.cursor_y;
r.Step(false); r.Step(false); r.Step(false);
print((r.cursor_y == y0 + 1) + " " + (r.Get(0, 0) > 0) + " " + r.over); // expect: true true false
r.Set(4, r.rows - 1, 2);
r.Step(true);
print(r.over + " " + r.Swap()); // expect: true 0
local m = Board(TestRand);
m.MoveCursor(-10, 50);
print(m.cursor_x + " " + m.cursor_y); // expect: 0 11

// Grey (garbage) blocks: never part of a run, never swapped; a clear next
// to one turns it into a colour (then it falls like any block).
local g = Board(TestRand);
Empty(g);
g.Set(0, 0, g.grey); g.Set(1, 0, g.grey); g.Set(2, 0, g.grey);
print(g.Matches().len()); // expect: 0
g.cursor_x = 2; g.cursor_y = 0; g.Set(3, 0, 1);
print(g.Swap() + " " + g.moves + " " + g.Get(2, 0) + " " + g.Get(3, 0)); // expect: 0 0 9 1
Empty(g);
g.Set(0, 0, 1); g.Set(1, 0, 1); g.Set(2, 0, 2); g.Set(3, 0, 1);
g.Set(0, 1, g.grey); g.Set(1, 1, g.grey); g.Set(4, 0, g.grey); g.Set(5, 0, g.grey);
g.cursor_x = 2; g.cursor_y = 0;
g.Swap();
local left = 0;
foreach (cell in g.cells) if (cell == g.grey) left++;
// The two above the run thaw; the two past the block beside it stay.
print(g.last_thawed + " " + left + " " + g.moves + " " + g.last_found.len() + " " + g.Get(5, 0)); // expect: 2 2 1 3 9

// Grey rows land on the highest block; rows that find no room are lost.
local a = Board(TestRand);
print(a.Height() + " " + a.AddGarbage(2) + " " + a.Height() + " " + a.Get(3, 6)); // expect: 5 2 7 9
print(a.AddGarbage(9) + " " + a.Height() + " " + a.AddGarbage(1)); // expect: 5 12 0

// The grace time: a full column waits that many frames at the top before
// the end, and clearing it in time starts the wait again.
local w = Board(TestRand);
w.rise_every = 1; w.grace = 3;
w.Set(0, w.rows - 1, 2);
w.Step(false); w.Step(false);
print(w.over + " " + w.waited + " " + w.InDanger()); // expect: false 2 true
w.Set(0, w.rows - 1, 0);
w.Step(false);
print(w.over + " " + w.waited); // expect: false 0
w.Set(0, w.rows - 1, 2);
w.Step(false); w.Step(false); w.Step(false);
print(w.over); // expect: true
// A board that never rises (a puzzle) never tops out.
local p = Board(TestRand, 5, 0);
p.rising = false; p.Set(0, p.rows - 1, 1);
for (local i = 0; i < 2000; i++) p.Step(true);
print(p.over + " " + p.IsEmpty() + " " + Board(TestRand, 5, 0).IsEmpty()); // expect: false false true
