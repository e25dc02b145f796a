// Scripts of the trigger rig (gate.zms): every call prints its arguments.
class Gate {
  function OnItemEnter(gate, item) { print("gate enter " + ItemGetName(gate) + " " + ItemGetName(item)) }
  function OnItemExit(gate, item) { print("gate exit " + ItemGetName(gate) + " " + ItemGetName(item)) }
}
class Walker {
  function OnTrigger(item, gate) { print("in " + ItemGetName(gate) + " at " + ItemGetPosition(item).x) }
  function OnEnterTrigger(item, gate) { print("enter " + ItemGetName(item) + " " + ItemGetName(gate)) }
  function OnExitTrigger(item, gate) { print("exit " + ItemGetName(item) + " " + ItemGetName(gate)) }
  function OnUpdate(item) {
    local p = ItemGetPosition(item)
    p.x += 0.5
    ItemSetPosition(item, p)
  }
}
