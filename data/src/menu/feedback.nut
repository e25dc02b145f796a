// What the players hear and feel around the rules, and what the statistics
// service keeps: sound effects and music through the mixer, joypad rumble,
// achievements and leaderboard scores. The round reports its events through
// ::GameEvent(name, player, value), defined at the end of this file.
//
// Sounds are the generated files "sound/*.wav" (effects) and "music/*.ogg"
// (streamed music); a missing file (a data folder without the generated
// sounds) is silently skipped, so the game runs the same without them.

// The statistics schema of the game: which of the service's achievements
// and leaderboards the demo uses (the service's table of achievements and
// boards is fixed; these are the entries our game reports to).
g_stats_schema <- {
  first_chain = "ACH_NORMAL_X2",     // a chain of two or more
  chain_5 = "ACH_NORMAL_X4",         // a chain of five or more
  versus_win = ["ACH_VERSUS_2P", "ACH_VERSUS_3P", "ACH_VERSUS_4P"],  // a Versus won against 1, 2 or 3 others
  every_level = "ACH_TIME_ATTACK_LVL_10",  // every Puzzle level cleared
  coop_chain = "ACH_COOP_X2",        // a chain in a Co-op round
  // leaderboard index of each mode (Puzzle: the highest level cleared)
  boards = {Endless = 0, Puzzle = 1, Versus = 2, Coop = 3}
}

g_sound_effects <- ["swap", "land", "clear", "chain", "countdown", "move", "select", "out", "win"]

class GameFeedback {
  mixer = null
  sounds = null          // name -> sound handle
  music_channel = -1
  music_name = ""
  music_volume = 0.8     // 0 to 1
  effects_volume = 1.0   // 0 to 1
  rumble = null          // player -> { device, frames }
  mode = ""
  players = 1
  cpu = false            // player 2 is the CPU
  achieved = null        // API names sent this run

  constructor() {
    sounds = {}
    rumble = {}
    achieved = {}
    local root = getroottable()
    if ("g_mixer" in root) mixer = g_mixer
    else if ("g_engine" in root && "EngineGetMixer" in root) mixer = EngineGetMixer(g_engine)
    if ("g_engine" in root && "EngineLoadSound" in root && "FileExists" in root)
      foreach (name in ::g_sound_effects) {
        local path = "sound/" + name + ".wav"
        if (FileExists(path)) sounds[name] <- EngineLoadSound(g_engine, path)
      }
    print("Feedback: " + sounds.len() + " sound(s)")
  }

  // --- sound -------------------------------------------------------------------
  function Play(name) {
    if (!mixer || !(name in sounds)) return
    local channel = MixerSoundStart(mixer, sounds[name])
    if (channel >= 0) MixerChannelSetGain(mixer, channel, effects_volume)
  }

  // Loops "music/<name>.ogg" on a channel of its own (nothing when it plays already).
  function Music(name) {
    if (name == music_name) return
    StopMusic()
    music_name = name
    local path = "music/" + name + ".ogg"
    if (!mixer || !("FileExists" in getroottable()) || !FileExists(path)) return
    music_channel = MixerChannelLock(mixer)
    if (music_channel < 0) return
    MixerChannelSetLoopMode(mixer, music_channel, LoopRepeat)
    MixerChannelStartStream(mixer, music_channel, path)
    MixerChannelSetGain(mixer, music_channel, music_volume)
  }

  function StopMusic() {
    music_name = ""
    if (!mixer || music_channel < 0) return
    MixerChannelStop(mixer, music_channel)
    MixerChannelUnlock(mixer, music_channel)
    music_channel = -1
  }

  function SetVolumes(music, effects) {
    music_volume = Clamp01(music)
    effects_volume = Clamp01(effects)
    if (mixer && music_channel >= 0) MixerChannelSetGain(mixer, music_channel, music_volume)
  }

  function Clamp01(x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x) }

  // --- rumble ------------------------------------------------------------------
  // Player n's joypad is the n-th attached game device; without one (or
  // without force feedback) nothing happens. strength: 0 to 10000.
  function Rumble(player, strength, frames) {
    local root = getroottable()
    if (!("GetDeviceList" in root) || !("DeviceSetEffect" in root)) return
    if (!(player in rumble)) {
      local pads = GetDeviceList(DeviceTypeGame)
      local device = null
      if (player >= 1 && player <= pads.len() && (pads[player - 1].caps & DeviceCapsForceFeedback))
        device = DeviceNew(pads[player - 1].id)
      rumble[player] <- {device = device, frames = 0}
    }
    local pad = rumble[player]
    if (!pad.device) return
    DeviceSetEffect(pad.device, strength)
    pad.frames = frames
  }

  function Step() {
    foreach (pad in rumble)
      if (pad.device && pad.frames > 0 && --pad.frames == 0) DeviceSetEffect(pad.device, 0.0)
  }

  // --- statistics ----------------------------------------------------------------
  function Achieve(api_name) {
    if (api_name in achieved) return
    achieved[api_name] <- true
    print("Stats: achievement " + api_name)
    if ("SteamSendAchievement" in getroottable()) SteamSendAchievement(api_name)
  }

  // The round's best result goes to the mode's board (scores above 0 only).
  function SendScore(board_mode, score) {
    if (!(board_mode in ::g_stats_schema.boards) || score <= 0) return
    local board = ::g_stats_schema.boards[board_mode]
    print("Stats: score " + score + " on board " + board)
    if ("SteamSendScore" in getroottable()) SteamSendScore(board, score.tofloat())
  }

  // The highest Puzzle level cleared so far, from the player's own best on
  // the Puzzle board (0 when unknown).
  function LevelsCleared() {
    if (!("SteamStatsGetScore" in getroottable())) return 0
    local text = SteamStatsGetScore(::g_stats_schema.boards.Puzzle)
    local digits = ""
    foreach (c in text) if (c >= '0' && c <= '9') digits += c.tochar()
    return digits.len() > 0 && digits.len() < 9 ? digits.tointeger() : 0
  }

  // --- the round's events ------------------------------------------------------
  function Event(name, player, value) {
    switch (name) {
      case "round_start":
        mode = value
        Music("round")
        break
      case "countdown": Play("countdown"); break
      case "swap": Play("swap"); break
      case "land": Play("land"); break
      case "clear": Play("clear"); break
      case "combo": Play("clear"); break
      case "chain":
        Play("chain")
        if (value >= 2) Achieve(mode == "Coop" ? ::g_stats_schema.coop_chain : ::g_stats_schema.first_chain)
        if (value >= 5) Achieve(::g_stats_schema.chain_5)
        if (value >= 3) Rumble(player, 6000.0, 15)
        break
      case "out":
        Play("out")
        Rumble(player, 10000.0, 40)
        break
      case "win":
        Play("win")
        if (mode == "Versus" && !(cpu && player == 2) && players >= 2 && players <= 4) Achieve(::g_stats_schema.versus_win[players - 2])
        break
      case "level_clear":
        if ("GameLevelCount" in getroottable() && value >= GameLevelCount()) Achieve(::g_stats_schema.every_level)
        break
    }
  }
}

g_feedback <- null

function GameEvent(name, player, value) {
  if (::g_feedback) ::g_feedback.Event(name, player, value)
}
