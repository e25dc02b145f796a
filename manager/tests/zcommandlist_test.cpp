/*
 * Tests zACEUnit, which parses a text of timed commands into a node list against a zACECommandSet
 * and then runs it one step per Advance, handing each node and its share of the frame time to its
 * zACEOwner. A step is one or more commands joined by '+' and ended by ';', which is parsed into a
 * separator node. The built-ins nop, loop and next never reach the owner. RecordingOwner applies
 * item or window commands to plain fields through zACEMoveTo and zACEShare and records each call,
 * while ReplacingOwner changes its own unit from inside a call.
 */
#include "manager/zcommandlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "manager/zcommandset.h"

namespace {

// Item- and window-like owner: keeps the values the commands move and records
// every call.
class RecordingOwner : public zACEOwner {
 public:
  struct Call {
    int32_t id;
    float step;
    float remaining;
  };

  explicit RecordingOwner(bool window) : window_(window) {}

  // Each call is logged with the step it was given and the node's remaining time at the moment of
  // the call.
  void ExecACECommand(const zACENode& node, float step) override {
    calls.push_back({node.id, step, node.remaining});
    const float* a = node.args;
    // window_ picks which command ids apply; any other id is recorded but changes nothing.
    if (window_) {
      switch (node.id) {
        // zACEMoveTo moves the value toward the node's target by this step's part of the remaining
        // time and lands exactly on the target when the node finishes, as the landing test checks.
        case kACEWindowToAlpha: alpha = zACEMoveTo(alpha, a[0], node, step); break;
        case kACEWindowToPosition:
          for (int k = 0; k < 2; ++k) position[k] = zACEMoveTo(position[k], a[k], node, step);
          break;
        case kACEWindowShow: shown = true; break;
        case kACEWindowHide: shown = false; break;
        case kACEUIGlobalFade: fade = zACEMoveTo(fade, a[0], node, step); break;
        default: break;
      }
      return;
    }
    switch (node.id) {
      case kACEItemToPosition:
        for (int k = 0; k < 3; ++k) position[k] = zACEMoveTo(position[k], a[k], node, step);
        break;
      case kACEItemOffsetPosition:
        // An offset adds its share of the total on each call, so the shares sum to the full
        // offset.
        for (int k = 0; k < 3; ++k) position[k] += zACEShare(a[k], node, step);
        break;
      case kACEItemToScale:
        for (int k = 0; k < 3; ++k) scale[k] = zACEMoveTo(scale[k], a[k], node, step);
        break;
      case kACEItemToAlpha: alpha = zACEMoveTo(alpha, a[0], node, step); break;
      default: break;
    }
  }

  std::vector<Call> calls;
  float position[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  float alpha = 1.0f;
  float fade = 0.0f;
  bool shown = true;

 private:
  bool window_;
};

// Item and window command sets are built for each test; the EXPECTs in the constructor flag a
// failed registration.
struct Sets {
  Sets() {
    EXPECT_TRUE(zACEAddItemCommands(item));
    EXPECT_TRUE(zACEAddUICommands(window));
  }
  zACECommandSet item;
  zACECommandSet window;
};

struct ParseCase {
  const char* text;
  bool window_set;
  int32_t expected;  // node count, -1 for failure
};

// After a command name, the first number is the duration and the rest are arguments, so 'toalpha
// 0.1,0' runs for 0.1 s toward 0.
TEST(zACEUnit, ParseTexts) {
  Sets sets;
  // Node counts: each command is one node and each ';' adds a separator, while '+' joins commands
  // into one step without one; empty or blank text gives no nodes.
  const ParseCase cases[] = {
      {"", true, 0},
      {" \t\r\n ", true, 0},
      {"toalpha 0.1,0; hide 0;", true, 4},
      {"toposition 1,10,0,0 + toscale 1,2,2,2;", false, 3},
      {"loop 0; toalpha 0.5,0; toalpha 0.5,1; next 0;", true, 8},
      {"toalpha\n0.5 ,\t0 ;\r\n hide 0 ;", true, 4},
      {"toalpha0.5,-0.5e1;", true, 2},
      {"hide 1.;show .5;nop -3;", true, 6},
      {"hide 0+", true, 1},  // a trailing '+' terminates without ending the step
      {"globalfade 1,1;", true, 2},
      {"offsetposition 2,1,-1,0.5;", false, 2},
      // failures
      {"hide 0", true, -1},                // not terminated
      {"toalpha 1,0; hide 0", true, -1},   // last one not terminated
      {"hide 0;;", true, -1},              // empty command
      {";", true, -1},
      {"+", true, -1},
      {"fade 1;", true, -1},               // unknown name
      {"TOALPHA 1,0;", true, -1},          // names match exactly
      {"toalpha 1;", true, -1},            // too few arguments
      {"toposition 1,1,2,3;", true, -1},   // window positions take two
      {"toalpha 1,0,0,0,0;", true, -1},    // more than three
      {"hide;", true, -1},                 // no duration
      {"hide 0,;", true, -1},
      {"hide -;", true, -1},
      {"hide 1e;", true, -1},
      {"toalpha 1,nan;", true, -1},
      {"toalpha 1,inf;", true, -1},
      {"toalpha 1e39,0;", true, -1},       // not a finite float
      {"hide 5 ; trailing", true, -1},
      {"hide 1; globalfade 1,0;", false, -1},  // not in the item set
  };
  for (const ParseCase& c : cases) {
    zLogCapture log;
    zACEUnit unit;
    // Parse returns the node count or -1. IsDone is true when nothing is left to run, and each
    // failure logs one zACEUnit::Parse line.
    EXPECT_EQ(unit.Parse(c.text, c.window_set ? sets.window : sets.item), c.expected) << c.text;
    EXPECT_EQ(unit.IsDone(), c.expected <= 0) << c.text;
    EXPECT_EQ(log.Contains("[!] zACEUnit::Parse ("), c.expected < 0) << c.text << log.Text();
  }
}

TEST(zACEUnit, ParseKeepsToTheGivenLengthAndDropsTheOldList) {
  Sets sets;
  zACEUnit unit;
  const char text[] = "hide 0.25;";
  EXPECT_EQ(unit.Parse(text, 9, sets.window), -1);  // the ';' lies past the length
  EXPECT_TRUE(unit.IsDone());
  ASSERT_EQ(unit.Parse(text, 10, sets.window), 2);
  EXPECT_FALSE(unit.IsDone());
  EXPECT_EQ(unit.Node(0)->id, kACEWindowHide);
  EXPECT_EQ(unit.Node(0)->duration, 0.25f);
  EXPECT_EQ(unit.Node(1)->id, kACESeparator);

  zLogCapture log;
  // A failed parse also drops the list that was parsed before it.
  EXPECT_EQ(unit.Parse("bogus 1;", sets.window), -1);
  EXPECT_TRUE(unit.IsDone());
  EXPECT_EQ(unit.NodeCount(), 0);
  EXPECT_TRUE(log.Contains("Unknown command 'bogus'.\n"));

  ASSERT_EQ(unit.Parse("nop -1;", sets.window), 2);
  // A negative duration, like a zero one, becomes the 0.001 s minimum, and remaining starts at the
  // full duration.
  EXPECT_EQ(unit.Node(0)->duration, 0.001f);
  EXPECT_EQ(unit.Node(0)->remaining, 0.001f);
  unit.Reset();
  EXPECT_TRUE(unit.IsDone());
  // An empty zString parses to an empty list.
  EXPECT_EQ(unit.Parse(zString(), sets.window), 0);
}

TEST(zACEUnit, FadeOutThenHideOnTheNextFrame) {
  Sets sets;
  RecordingOwner window(true);
  zACEUnit unit(&window);
  ASSERT_EQ(unit.Parse("toalpha 0.1,0; hide 0;", sets.window), 4);

  const float dt = 1.0f / 60.0f;
  int frames = 0;
  // Advance until the fade reaches 0: 0.1 s at 1/60 s per frame is six frames.
  while (window.alpha > 0.0f && frames < 100) {
    unit.Advance(dt);
    ++frames;
  }
  EXPECT_EQ(frames, 6);  // 0.1 s at 60 Hz
  EXPECT_EQ(window.alpha, 0.0f);
  EXPECT_TRUE(window.shown);
  EXPECT_FALSE(unit.IsDone());
  // The hide is the next step, so it runs on the following Advance and not in the frame that
  // finished the fade.
  unit.Advance(dt);
  EXPECT_FALSE(window.shown);
  EXPECT_TRUE(unit.IsDone());
  // The zero-length hide ran exactly once, for its minimum duration.
  ASSERT_EQ(window.calls.back().id, kACEWindowHide);
  EXPECT_EQ(window.calls.back().step, 0.001f);
  EXPECT_EQ(window.calls.size(), 7u);
}

TEST(zACEUnit, ZeroLengthCommandsRunOnceAndNeedFrameTime) {
  Sets sets;
  RecordingOwner window(true);
  zACEUnit unit(&window);
  ASSERT_EQ(unit.Parse("hide 0; show 0; hide 0;", sets.window), 6);
  // No frame time: nothing runs, not even zero-length commands.
  unit.Advance(0.0f);
  unit.Advance(-1.0f);
  unit.Advance(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(window.calls.empty());
  // Each zero-length step takes one Advance: three steps, three frames.
  for (int i = 0; i < 3; ++i) unit.Advance(0.5f);
  ASSERT_EQ(window.calls.size(), 3u);
  EXPECT_EQ(window.calls[0].id, kACEWindowHide);
  EXPECT_EQ(window.calls[1].id, kACEWindowShow);
  EXPECT_EQ(window.calls[2].id, kACEWindowHide);
  EXPECT_TRUE(unit.IsDone());
  unit.Advance(0.5f);
  EXPECT_EQ(window.calls.size(), 3u);
}

TEST(zACEUnit, JoinedCommandsRunTogetherUntilBothFinish) {
  Sets sets;
  RecordingOwner item(false);
  zACEUnit unit(&item);
  ASSERT_EQ(unit.Parse("toposition 1,10,0,0 + toscale 0.5,2,2,2; toalpha 1,0;", sets.item), 5);

  // Both joined commands get the full 0.25 s: position moves a quarter of the way to 10, and scale
  // half of the way from 1 to 2.
  unit.Advance(0.25f);
  EXPECT_FLOAT_EQ(item.position[0], 2.5f);
  EXPECT_FLOAT_EQ(item.scale[0], 1.5f);  // half of its 0.5 s
  unit.Advance(0.25f);
  EXPECT_FLOAT_EQ(item.position[0], 5.0f);
  EXPECT_EQ(item.scale[0], 2.0f);  // finished, exactly on target
  unit.Advance(0.25f);
  EXPECT_FLOAT_EQ(item.position[0], 7.5f);
  EXPECT_EQ(item.scale[1], 2.0f);  // finished nodes are not called again
  // Two calls in each of the first two frames and one in the third make 5.
  EXPECT_EQ(item.calls.size(), 5u);
  unit.Advance(0.5f);  // finishes the position, does not start the alpha step
  EXPECT_EQ(item.position[0], 10.0f);
  EXPECT_EQ(item.alpha, 1.0f);
  unit.Advance(0.5f);
  EXPECT_FLOAT_EQ(item.alpha, 0.5f);
}

TEST(zACEUnit, LongFrameFinishesExactlyOnTargetWithoutCarryingTime) {
  Sets sets;
  RecordingOwner item(false);
  zACEUnit unit(&item);
  ASSERT_EQ(unit.Parse("toalpha 0.25,0.3; toalpha 1,1;", sets.item), 4);
  // The step given to the owner is capped at the node's remaining 0.25 s, and the leftover 0.75 s
  // is not passed on to the next step.
  unit.Advance(1.0f);
  EXPECT_EQ(item.alpha, 0.3f);
  ASSERT_EQ(item.calls.size(), 1u);
  EXPECT_EQ(item.calls[0].step, 0.25f);
  unit.Advance(0.5f);
  // The next Advance starts the second fade, and halfway from 0.3 to 1 is 0.65.
  EXPECT_FLOAT_EQ(item.alpha, 0.65f);
}

struct LandingCase {
  float start, target, duration, dt;
};

TEST(zACEUnit, MovingCommandsLandExactlyOnTheirTargets) {
  Sets sets;
  const LandingCase cases[] = {
      {0.0f, 1.0f, 0.1f, 1.0f / 60.0f},     {1.0f, 0.3f, 1.0f, 1.0f / 60.0f},
      {0.1f, 0.7f, 0.35f, 0.0123f},         {-5.0f, 123.456f, 2.0f, 1.0f / 30.0f},
      {1e-3f, -7.77f, 0.999f, 0.2f},        {0.0f, 0.1f, 0.001f, 1.0f / 144.0f},
  };
  for (const LandingCase& c : cases) {
    RecordingOwner item(false);
    item.alpha = c.start;
    zACEUnit unit(&item);
    // to_string prints six decimals, so the target and duration are read back from the parsed node
    // instead of the case.
    const std::string text = "toalpha " + std::to_string(c.duration) + "," +
                             std::to_string(c.target) + ";";
    ASSERT_EQ(unit.Parse(text.c_str(), sets.item), 2) << text;
    const float target = unit.Node(0)->args[0];
    const float duration = unit.Node(0)->duration;
    int frames = 0;
    while (!unit.IsDone() && frames < 100000) {
      unit.Advance(c.dt);
      ++frames;
    }
    EXPECT_EQ(item.alpha, target) << text;
    // As many frames as the duration needs, float rounding not costing one more.
    const int needed = static_cast<int>(std::ceil((double(duration) - 1e-5) / double(c.dt)));
    EXPECT_EQ(frames, needed) << text;
  }
}

TEST(zACEUnit, OffsetPositionMovesByTheTotalOffset) {
  Sets sets;
  RecordingOwner item(false);
  item.position[0] = 1.0f;
  zACEUnit unit(&item);
  ASSERT_EQ(unit.Parse("offsetposition 0.5,2,-1,0.25;", sets.item), 2);
  for (int i = 0; i < 40 && !unit.IsDone(); ++i) unit.Advance(1.0f / 60.0f);
  EXPECT_TRUE(unit.IsDone());
  EXPECT_NEAR(item.position[0], 3.0f, 1e-5f);
  EXPECT_NEAR(item.position[1], -1.0f, 1e-5f);
  EXPECT_NEAR(item.position[2], 0.25f, 1e-5f);
}

TEST(zACEUnit, BlinkLoopNeverEnds) {
  Sets sets;
  RecordingOwner item(false);
  zACEUnit unit(&item);
  ASSERT_EQ(unit.Parse("loop 0; toalpha 0.5,0; toalpha 0.5,1; next 0;", sets.item), 8);
  // One step per frame: loop, two frames down, two frames up, next.
  const float expected[] = {1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f};
  for (int cycle = 0; cycle < 20; ++cycle) {
    for (float value : expected) {
      // Each 0.25 s Advance runs exactly one step, so one cycle takes six frames and ends back at
      // the loop node.
      unit.Advance(0.25f);
      ASSERT_EQ(item.alpha, value) << "cycle " << cycle;
      ASSERT_FALSE(unit.IsDone());
    }
  }
  // The loop mark is the index of the loop node.
  EXPECT_EQ(unit.LoopMark(), 0);
  EXPECT_EQ(unit.CurrentIndex(), 0);
}

TEST(zACEUnit, NextWithoutLoopDoesNothing) {
  Sets sets;
  RecordingOwner item(false);
  zACEUnit unit(&item);
  // With no loop mark, next is skipped. Neither next nor nop reaches the owner, so the fade is the
  // only call.
  ASSERT_EQ(unit.Parse("next 0; toalpha 0.1,0; next 1 + nop 0.1;", sets.item), 7);
  for (int i = 0; i < 10 && !unit.IsDone(); ++i) unit.Advance(0.1f);
  EXPECT_TRUE(unit.IsDone());
  EXPECT_EQ(item.alpha, 0.0f);
  EXPECT_EQ(item.calls.size(), 1u);
}

TEST(zACEUnit, NextRewindsTheWholeLoopBodyIncludingItsOwnStep) {
  Sets sets;
  RecordingOwner item(false);
  zACEUnit unit(&item);
  // The alpha joined to "next" is rewound with the rest of the body.
  ASSERT_EQ(unit.Parse("nop 0.1; loop 0 + toposition 0.2,1,0,0; toalpha 1,0 + next 0;",
                       sets.item), 8);
  unit.Advance(0.1f);  // nop
  unit.Advance(0.1f);  // loop + half the position
  EXPECT_EQ(unit.LoopMark(), 2);
  unit.Advance(0.1f);  // position done
  EXPECT_EQ(item.position[0], 1.0f);
  unit.Advance(0.1f);  // alpha 0.1 of the way, then back to the loop
  EXPECT_FLOAT_EQ(item.alpha, 0.9f);
  // After next, the walk is back at the loop node and every node from there on is restored: node 5
  // has its full 1 s again and is unfinished, and node 3 is back to 0.2 s.
  EXPECT_EQ(unit.CurrentIndex(), 2);
  EXPECT_EQ(unit.Node(5)->remaining, 1.0f);
  EXPECT_FALSE(unit.Node(5)->finished);
  EXPECT_EQ(unit.Node(3)->remaining, 0.2f);
}

// An owner whose "hide" runs a handler that replaces or drops its own list.
class ReplacingOwner : public zACEOwner {
 public:
  ReplacingOwner(const zACECommandSet& set, const char* replacement)
      : set_(set), replacement_(replacement), unit(this) {}
  void ExecACECommand(const zACENode& node, float step) override {
    ++calls;
    if (node.id != kACEWindowHide) return;
    // Reparsing from inside a call replaces the list being walked; the outer Advance then stops,
    // as the single recorded call shows.
    if (replacement_) {
      unit.Parse(replacement_, set_);
      unit.Parse(replacement_, set_);  // twice: the first replacement is freed at once
      unit.Advance(1.0f);              // nested advancing does nothing
    } else {
      unit.Reset();
    }
  }
  const zACECommandSet& set_;
  const char* replacement_;
  zACEUnit unit;
  int calls = 0;
};

TEST(zACEUnit, OwnerMayReplaceItsListWhileItRuns) {
  Sets sets;
  ReplacingOwner replacing(sets.window, "show 0.5; hide 1;");
  // Three joined commands plus a separator, then one show plus a separator: 6 nodes.
  ASSERT_EQ(replacing.unit.Parse("hide 0 + show 1 + show 1; show 1;", sets.window), 6);
  replacing.unit.Advance(0.1f);
  EXPECT_EQ(replacing.calls, 1);  // the walk stopped at the replacement
  ASSERT_EQ(replacing.unit.NodeCount(), 4);
  EXPECT_EQ(replacing.unit.CurrentIndex(), 0);
  // The new list has not run yet: the nested Advance did nothing and the outer walk stopped, so
  // its first node still has its 0.5 s.
  EXPECT_EQ(replacing.unit.Node(0)->remaining, 0.5f);
  replacing.unit.Advance(0.5f);
  // 0.5 s finishes 'show 0.5' and moves past its separator to index 2.
  EXPECT_EQ(replacing.unit.CurrentIndex(), 2);

  ReplacingOwner dropping(sets.window, nullptr);
  ASSERT_EQ(dropping.unit.Parse("hide 0 + show 1;", sets.window), 3);
  dropping.unit.Advance(0.1f);
  // Reset from inside a call leaves an empty unit that is done.
  EXPECT_TRUE(dropping.unit.IsDone());
  EXPECT_EQ(dropping.unit.NodeCount(), 0);
}

TEST(zACECommandSet, BuiltinsAndOwnerCommands) {
  zACECommandSet set;
  // A fresh set holds only the three built-ins.
  EXPECT_EQ(set.Count(), 3);
  EXPECT_EQ(set.Find("nop")->id, kACENop);
  EXPECT_EQ(set.Find("loop")->id, kACELoop);
  EXPECT_EQ(set.Find("next")->id, kACENext);
  EXPECT_EQ(set.Find("nope"), nullptr);

  zLogCapture log;
  EXPECT_FALSE(set.Add("back", -5, 0));  // negative ids are the built-ins'
  // Also rejected: more than three arguments, a name already taken, a name with a space and an
  // empty name. Each rejection logs one line, five in all.
  EXPECT_FALSE(set.Add("wide", 0, 4));
  EXPECT_FALSE(set.Add("next", 9, 0));
  EXPECT_FALSE(set.Add("to alpha", 9, 0));
  EXPECT_FALSE(set.Add("", 9, 0));
  EXPECT_TRUE(set.Add("spin", 0, 1));
  EXPECT_EQ(set.Find("spin", 4)->argument_count, 1);
  // Find with a length compares only that many characters, so 'spinx' cut to 4 finds 'spin', whose
  // id is 0.
  EXPECT_EQ(set.Find("spinx", 4)->id, 0);  // by length
  EXPECT_EQ(log.Lines().size(), 5u);

  zACECommandSet ui;
  ASSERT_TRUE(zACEAddUICommands(ui));
  // The UI set adds seven commands to the three built-ins.
  EXPECT_EQ(ui.Count(), 10);
  EXPECT_EQ(ui.Find("globalfade")->id, 6);
  EXPECT_EQ(ui.Find("toposition")->argument_count, 2);
  zACECommandSet item;
  ASSERT_TRUE(zACEAddItemCommands(item));
  // The same name can differ between sets: toposition takes three arguments on items and two on
  // windows.
  EXPECT_EQ(item.Find("toposition")->argument_count, 3);
  EXPECT_EQ(item.Find("toalpha")->id, 5);
}

}  // namespace
