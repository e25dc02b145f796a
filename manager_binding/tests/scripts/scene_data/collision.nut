// Scripts of the collision rig (collision.zms): each callback prints what
// it was given.

function Round(x) { return floor(x * 1000.0 + 0.5) / 1000.0 }
function V(v) { return "(" + Round(v.x) + ", " + Round(v.y) + ", " + Round(v.z) + ")" }

// The ball reports with the contacts (OnCollisionEx wins over OnCollision).
class Ball {
  function OnCollisionEx(item, other, contacts, first) {
    print("ball: hit " + ItemGetName(other) + " first " + first + " count " + contacts.count +
          " p " + V(contacts.p[0]) + " n " + V(contacts.n[0]))
  }
  function OnCollision(item, other) { print("ball: plain") }
}

// The crate only has the plain callback.
class Crate {
  function OnCollision(item, other) { print("crate: hit " + ItemGetName(other)) }
}
