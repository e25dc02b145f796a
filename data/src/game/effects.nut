// The look of a Puzzle level's set around board 1 (game/levels/LevelN.zms):
// the deco_* items play their first motion in a loop, and cleared blocks
// burst into the set's burst_* rigid bodies, which bounce off the floor and
// fade out. Visual only: the rules never read them.
const kBurstFrames = 90

class GameEffects {
  bursts = null  // {item, object, life, kick}
  next = 0

  constructor(scene, group) {
    bursts = []
    foreach (item in GroupGetItemList(group)) {
      local name = ItemGetName(item)
      // Items read into a running scene join its collision and bodies here.
      ItemReset(item)
      if (name.find("deco_") == 0) {
        local motion = ItemGetMotionFromIndex(item, 0)
        if (motion) ItemSetMotion(item, 0, motion, 0.0, 1.0, 0.0, 1.0)
      } else if (name.find("burst_") == 0) {
        ItemActivate(item, false)
        bursts.append({item = item, object = ItemCastToObject(item), life = 0, kick = null})
      }
    }
  }

  // A body of the block's colour leaves the cell upward and sideways (the
  // push comes the next frame, once the body is back in the world).
  function Burst(position, geometry, spin) {
    if (bursts.len() == 0) return
    local b = bursts[next]
    next = (next + 1) % bursts.len()
    if (geometry) ObjectSetGeometry(b.object, geometry)
    ItemSetPosition(b.item, position)
    ItemSetAlpha(b.item, 1.0)
    ItemActivate(b.item, true)
    ItemReset(b.item)
    b.kick = spin
    b.life = kBurstFrames
  }

  function Update() {
    foreach (b in bursts) {
      if (b.life <= 0) continue
      if (b.kick != null) {
        ItemSetLinearVelocity(b.item, Vector(b.kick * 3.0, 9.0, -4.0))
        ItemSetAngularVelocity(b.item, Vector(2.0, b.kick * 3.0, 1.0))
        b.kick = null
      }
      b.life--
      if (b.life < 30) ItemSetAlpha(b.item, b.life / 30.0)
      if (b.life == 0) ItemActivate(b.item, false)
    }
  }
}
