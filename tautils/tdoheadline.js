<script type="text/javascript">
/* Tandeo opt-in page, headline split test: the sign-up script tells the page which of its two
   headlines this visitor sees (the same one all day, and the one their sign-up counts for).
   The headline waits, hidden, for that answer for a moment, then shows the page's own; an
   answer that comes later still puts the visitor's headline in place. */
(function () {
  var style = document.createElement("style");
  style.appendChild(document.createTextNode(".tdo-headline{visibility:hidden}"));
  (document.head || document.documentElement).appendChild(style);

  function reveal() {
    if (style.parentNode)
      style.parentNode.removeChild(style);
  }

  function show(headline) {
    if (headline === "B") {
      var places = document.querySelectorAll(".tdo-headline");
      for (var i = 0; i < places.length; i++) {
        var second = places[i].nextElementSibling;
        if (second && second.nodeName === "TEMPLATE" && second.className === "tdo-headline-b")
          places[i].innerHTML = second.innerHTML;
      }
    }
    reveal();
  }

  document.addEventListener("tdo-headline", function (event) {
    var headline = event.detail;
    if (document.readyState === "loading")
      document.addEventListener("DOMContentLoaded", function () { show(headline); });
    else
      show(headline);
  });
  setTimeout(reveal, 2000);
})();
</script>
