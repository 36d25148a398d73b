/* Tandeo greeting audio: plays greeting.mp3 (upload it beside the page) with the browser's own
   audio player. With autostart on it tries to start by itself; browsers that only allow sound
   after a click get the visible player instead, with a short hint. The player's place is kept
   from the first paint on, so nothing on the page moves when the player appears, when the hint
   shows, or when there is no sound file to play. */
(function () {
  var autostart = "[AUTOPLAY]" === "1";
  var playerHeight = 54;
  var hintHeight = autostart ? 26 : 0;

  var reserve = document.createElement("style");
  reserve.appendChild(document.createTextNode(
    "#tdo-audio{display:flow-root;min-height:" + (playerHeight + hintHeight + 18) + "px}" +
    ".tdo-audio audio{display:block;height:" + playerHeight + "px}" +
    ".tdo-audio-hint{margin:4px 0 0;font-size:14px;line-height:" + (hintHeight - 4) + "px}"));
  (document.head || document.documentElement).appendChild(reserve);

  // The sign-up script says whether the sound is on the site; the player is offered only
  // when it is, or when the script cannot say (a page opened from a file), so that no visitor's
  // browser asks for a file that is not there.
  var present = null;
  var parsed = document.readyState !== "loading";

  function answered(value) {
    if (present !== null)
      return;
    present = value;
    if (parsed && present !== "0")
      setup();
  }

  function setup() {
    if (!document.body || document.getElementById("tdo-greeting"))
      return;
    var box = document.createElement("div");
    box.className = "tdo-audio";
    var audio = document.createElement("audio");
    audio.id = "tdo-greeting";
    audio.src = "greeting.mp3";
    audio.preload = autostart ? "auto" : "metadata";
    audio.controls = true;
    box.appendChild(audio);

    // The hint takes its line whether it shows or not.
    var hint = null;
    if (autostart) {
      hint = document.createElement("p");
      hint.className = "tdo-audio-hint";
      hint.style.visibility = "hidden";
      hint.appendChild(document.createTextNode("Press play to hear a short greeting."));
      box.appendChild(hint);
      // Once the greeting plays, the hint has done its work.
      audio.addEventListener("play", function () {
        hint.style.visibility = "hidden";
      });
    }

    // Without the sound file there is nothing to offer; its place stays, empty.
    audio.addEventListener("error", function () {
      box.style.visibility = "hidden";
    });

    var place = document.getElementById("tdo-audio");
    if (place)
      place.appendChild(box);
    else
      document.body.insertBefore(box, document.body.firstChild);

    if (autostart) {
      var started;
      try {
        started = audio.play();
      } catch (e) {
        started = null;
      }
      if (started && typeof started.then === "function") {
        started.then(null, function () {
          hint.style.visibility = "visible";
        });
      } else if (audio.paused) {
        hint.style.visibility = "visible";
      }
    }
  }

  document.addEventListener("tdo-greeting", function (event) {
    answered(event.detail);
  });
  if (typeof window.tdoGreeting === "string")
    answered(window.tdoGreeting);
  // Without an answer in a few seconds, the player is offered all the same.
  setTimeout(function () {
    answered("");
  }, 4000);

  function ready() {
    parsed = true;
    if (present !== null && present !== "0")
      setup();
  }
  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", ready);
  else
    ready();
})();
